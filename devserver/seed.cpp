/*
 * Reads the seed file and upserts each listed account, all in one transaction taken while holding
 * the service mutex. Each account's password is the service's demo password. Only a newly created
 * account receives the file's rules. Malformed entries surface as ApiError and are rethrown as
 * std::runtime_error naming the file.
 */
#include "devserver/seed.h"

#include <stdexcept>

#include "devserver/accounts.h"
#include "devserver/fields.h"
#include "devserver/rules.h"
#include "devserver/settings.h"

namespace orbitkeeper::devserver {

std::vector<std::string> apply_seed(Service& svc, const std::string& path) {
  auto doc = read_json_object_file(path);
  if (!doc) throw std::runtime_error("seed file " + path + " is missing or not a JSON object");
  if (!doc->contains("accounts") || !(*doc)["accounts"].is_array())
    throw std::runtime_error("seed file " + path + " has no `accounts` list");
  std::vector<std::string> emails;
  // The mutex is held for the whole seed, so no request sees a half-seeded database.
  std::lock_guard lock(svc.mu);
  try {
    Transaction tx(svc.db);
    for (const auto& entry : (*doc)["accounts"]) {
      if (!entry.is_object()) throw ApiError(400, "every account must be a map");
      AccountSpec spec;
      spec.email = need_string(entry, "email");
      spec.password = svc.options.demo_password;
      // Unlike the scenario route, numbers here have no range check and are truncated to int: 2.9
      // becomes 2.
      if (auto limit = opt_number(entry, "deviceLimit")) spec.device_limit = static_cast<int>(*limit);
      spec.moderator = opt_bool(entry, "moderator");
      if (entry.contains("settings") && !entry["settings"].is_null())
        spec.settings = validate_settings(entry["settings"]);
      // A `meter` that is not a map is ignored rather than refused.
      if (entry.contains("meter") && entry["meter"].is_object()) {
        const Json& m = entry["meter"];
        if (auto v = opt_number(m, "threshold")) spec.meter_threshold = static_cast<int>(*v);
        if (auto v = opt_number(m, "windowSeconds")) spec.meter_window_seconds = static_cast<int>(*v);
        if (auto v = opt_number(m, "breakSeconds")) spec.break_seconds = static_cast<int>(*v);
      }
      auto [account, created] = upsert_account(svc.db, spec);
      if (created && entry.contains("rules")) replace_rules(svc.db, account.id, entry["rules"]);
      emails.push_back(account.email);
    }
    // Reached only when every entry succeeded; any throw above skips the commit.
    tx.commit();
  } catch (const ApiError& e) {
    throw std::runtime_error("seed file " + path + ": " + e.what());
  }
  return emails;
}

}  // namespace orbitkeeper::devserver
