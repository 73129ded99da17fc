// POST /infractions/domain: one visit to a blocked host, identified by the
// agent's event id. The same event id is answered as a replay however often it
// comes back, across restarts of either side, so a retried report counts once.

#include "devserver/domains.h"

#include "devserver/devices.h"
#include "devserver/handler.h"
#include "devserver/meter.h"
#include "devserver/missions.h"
#include "devserver/rules.h"

namespace orbitkeeper::devserver {

namespace {
// Counted in characters by char_count, like the service's other length limits.
constexpr size_t EVENT_ID_MAX = 100;
}  // namespace

void register_domain_routes(httplib::Server& server, Service& svc) {
  server.Post("/infractions/domain", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    std::string event_id = need_string(b, "eventId");
    // Lower-cased here and stripped of trailing dots below, so "Example.com." and "example.com"
    // match the same rule.
    std::string host = lower(need_string(b, "hostname"));
    opt_string(b, "observedAt");
    if (event_id.empty() || char_count(event_id) > EVENT_ID_MAX) throw ApiError(400, "`eventId` is empty or too long");
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) throw ApiError(400, "`hostname` is empty");
    require_claimed_device(c.svc, a, c.device_id());

    // The replay check comes after the claim check and before rule matching, so a replay is
    // answered with the rule stored at the first report even if the rules have changed since.
    auto seen = c.svc.db.query("SELECT log_id, rule FROM domain_events WHERE account_id = ? AND event_id = ?",
                               {a.id, event_id});
    if (!seen.empty())
      return {{"replay", true}, {"rule", seen[0].text(1)}, {"id", std::to_string(seen[0].integer(0))}};

    std::optional<Rule> rule;
    // Rules are tried in the order active_rules gives, and the first one listing the exact host
    // wins; a subdomain of a listed host does not match.
    for (auto& r : active_rules(c.svc, a, c.device_id())) {
      for (auto& h : effective_blocked_domains(r))
        if (h == host) rule = r;
      if (rule) break;
    }
    // A 409 here records nothing: the host matched no active rule.
    if (!rule) throw ApiError(409, "That host is not blocked here now.");

    // Read before the infraction is logged, so a meter count of 0 beforehand gives a 30 s cooldown
    // and any higher count gives 60 s.
    int count_before = meter_state(c.svc, a).count;
    LogRow row{c.device_id(), "DOMAIN_DETECT", "blocked website", "", "", host, rule->name(), ""};
    int64_t id = record_infraction(c.svc, a, row);
    // The event id is stored with the new log id in the same transaction, so a failed request
    // leaves no event behind to be answered as a replay.
    c.svc.db.run("INSERT INTO domain_events (account_id, event_id, log_id, rule) VALUES (?, ?, ?, ?)",
                 {a.id, event_id, id, rule->name()});
    Json reply = {{"replay", false}, {"status", "DOMAIN_DETECT"}, {"rule", rule->name()},
                  {"id", std::to_string(id)}, {"activity", host},
                  {"cooldownSeconds", count_before == 0 ? 30 : 60},
                  {"meter", meter_json(c.svc, a)}, {"break", break_json(c.svc, a)},
                  {"mission", running_mission(c.svc, a)}};
    c.svc.apply_queued(a.id, c.device_id(), "/infractions/domain", reply);
    return reply;
  }));
}

}  // namespace orbitkeeper::devserver
