#pragma once
// Accounts, their sessions, and the login endpoints.

#include <httplib.h>

#include <optional>
#include <string>

#include "devserver/db.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

std::optional<Account> load_account(Db& db, int64_t id);
std::optional<Account> account_by_email(Db& db, const std::string& email);
/// The account whose e-mail and password these are; nullopt when either is wrong.
std::optional<Account> account_for_login(Db& db, const std::string& email, const std::string& password);
/// The account a bearer token belongs to; tokens are looked up by their hash.
std::optional<Account> account_for_token(Db& db, const std::string& token);

struct AccountSpec {
  std::string email;
  std::optional<std::string> password;  ///< replaces the stored hash when given
  std::optional<int> device_limit;
  std::optional<bool> moderator;
  std::optional<Json> settings;
  std::optional<int> meter_threshold, meter_window_seconds, break_seconds;
};
/// Creates the account or updates the given fields; returns the account and whether it is new.
std::pair<Account, bool> upsert_account(Db& db, const AccountSpec& spec);

/// Writes the account's break columns.
void save_break(Db& db, const Account& account);

void register_auth_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
