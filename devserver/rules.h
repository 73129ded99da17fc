#pragma once
// The account's rules: stored, validated, activated, and served to the agent
// (blocklist), the tray and the watchdog (rules).
//
// A rule is one JSON object:
//   name (text, required), enabled (bool, true),
//   keywords (texts), onHit ("vision" | "word"), visualVerdict ("AI_DETECT" | "CLEAN"),
//   activity (text, defaults to the name),
//   blockedDomains (host names),
//   timeLimit (null or {dailyMinutes, apps, sites}),
//   activation ({qualifiers: [...]}).

#include <httplib.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "devserver/activation.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

struct Rule {
  int64_t id = 0;
  Json body;  ///< validated, every key present

  std::string name() const { return body["name"].get<std::string>(); }
  bool enabled() const { return body["enabled"].get<bool>(); }
};

/// Checks and completes an activation map ({qualifiers: [...]}, null for always);
/// ApiError 400 naming what is wrong. Rules and account settings both use it.
Json validate_activation(const Json& input);
/// Checks and completes one rule; ApiError 400 naming what is wrong.
Json validate_rule(const Json& input);
std::vector<Rule> load_rules(Db& db, int64_t account_id);
/// Replaces every rule of the account (each validated first) and moves its epoch on.
std::vector<Rule> replace_rules(Db& db, int64_t account_id, const Json& rules);
void save_rule(Db& db, int64_t account_id, const Rule& rule);
/// Any change to an account's rules moves its epoch, so clients drop what they learned.
void bump_rules_epoch(Db& db, int64_t account_id);
std::string vocab_epoch(const Account& account);

/// The device's last reported context (an unknown device: no Wi-Fi, UTC, no position).
ActivationContext device_context(Db& db, int64_t account_id, const std::string& device_id);
bool rule_active(const Rule& rule, const ActivationContext& ctx, double now);
/// The rules that are enabled and active for this device now.
std::vector<Rule> active_rules(Service& svc, const Account& account, const std::string& device_id);

/// The blocked hosts as the hosts file wants them: each listed host and its "www." twin.
std::vector<std::string> effective_blocked_domains(const Rule& rule);
/// Whether any enabled rule, the Every Use setting or a live declared warning
/// zone is scoped by place.
bool location_scoped(const Account& account, const std::vector<Rule>& rules);

void register_rule_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
