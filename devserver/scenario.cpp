/*
 * Handlers behind the test and demo routes, each wrapped by `guarded` and registered under
 * SCENARIO_PREFIX. Most find their account through an `email` field, either in the JSON body or,
 * for `list_warnings`, in the query string. Some write to the database: accounts, rules, removed
 * devices and the check-in prompt time. The others change state held in memory by Service: queued
 * reply fields per account, the check-in slot, the clock offset, the request journal and scripted
 * faults. Queued fields and faults are consumed later, one at a time, by the service's own replies
 * through `apply_queued` and `take_fault`.
 */
#include "devserver/scenario.h"

#include <cstdlib>

#include "devserver/accounts.h"
#include "devserver/handler.h"
#include "devserver/meter.h"
#include "devserver/missions.h"
#include "devserver/rules.h"
#include "devserver/settings.h"

namespace orbitkeeper::devserver {

namespace {

// Reply fields a test may script; anything else is refused so that a typo shows.
const char* QUEUEABLE[] = {"break", "warning", "checkinDue", "ruleAlerts", "notifications",
                           "judgingNeeded", "mission", "meter", "settings", "everyUseMissionActive",
                           "exampleSessionMission", "resumableMission", "limitWarning", "status",
                           "cooldownSeconds"};
// The replies that carry queued fields.
const char* QUEUE_PATHS[] = {"/devices/heartbeat", "/classify", "/logs/meter", "/infractions/domain"};
// Caps both the copies one queue call may push and the `count` of a scripted fault.
constexpr int QUEUE_COUNT_MAX = 100;
constexpr int FAULT_DELAY_MAX_MS = 30000;
// 400 days in seconds (34,560,000), the bound named in step_clock's error text.
constexpr double CLOCK_STEP_MAX = 400 * 86400.0;

// Returns a copy of the account row; an unknown address is a 404, so every caller stops before
// touching state.
Account named_account(Call& c, const Json& b) {
  auto acct = account_by_email(c.svc.db, need_string(b, "email"));
  if (!acct) throw ApiError(404, "no such account");
  return *acct;
}

// Each rule's stored body gets its row id added, so a client can refer to the rule later.
Json rules_reply(const Account& a, const std::vector<Rule>& rules) {
  Json list = Json::array();
  for (auto& r : rules) {
    Json item = r.body;
    item["id"] = r.id;
    list.push_back(item);
  }
  return {{"rules", list}, {"textVocabEpoch", vocab_epoch(a)}};
}

// Order matters: settings, meter and rules are all validated before upsert_account writes
// anything. `email` length is counted in characters by char_count, so a 200-character address with
// multibyte letters still passes. Absent or null `rules` leave the account's existing rules
// untouched.
Json put_account(Call& c) {
  Json b = c.body();
  AccountSpec spec;
  spec.email = need_string(b, "email");
  if (spec.email.empty() || char_count(spec.email) > 200) throw ApiError(400, "`email` is empty or too long");
  spec.password = opt_string(b, "password");
  spec.device_limit = opt_int(b, "deviceLimit", 0, 1000);
  spec.moderator = opt_bool(b, "moderator");
  if (b.contains("settings") && !b["settings"].is_null()) spec.settings = validate_settings(b["settings"]);
  if (b.contains("meter") && !b["meter"].is_null()) {
    const Json& m = b["meter"];
    if (!m.is_object()) throw ApiError(400, "`meter` must be a map");
    // Ranges: threshold 1–1000, window up to 7 days (604,800 s), break up to one day.
    spec.meter_threshold = opt_int(m, "threshold", 1, 1000);
    spec.meter_window_seconds = opt_int(m, "windowSeconds", 1, 7 * 86400);
    spec.break_seconds = opt_int(m, "breakSeconds", 1, 86400);
  }
  // Rules are checked before anything is written, so a bad rule leaves no half-made account.
  if (b.contains("rules") && !b["rules"].is_null()) {
    if (!b["rules"].is_array()) throw ApiError(400, "`rules` must be a list");
    for (const auto& r : b["rules"]) validate_rule(r);
  }
  auto [account, created] = upsert_account(c.svc.db, spec);
  // replace_rules validates each rule again; the earlier loop only exists to fail before the
  // account is written.
  if (b.contains("rules") && !b["rules"].is_null()) replace_rules(c.svc.db, account.id, b["rules"]);
  return {{"account", {{"id", account.id}, {"email", account.email}}}, {"created", created}};
}

Json put_rules(Call& c) {
  Json b = c.body();
  Account a = named_account(c, b);
  if (!b.contains("rules")) throw ApiError(400, "`rules` must be a list");
  auto rules = replace_rules(c.svc.db, a.id, b["rules"]);
  // The account is loaded again after the replace so that the epoch in the reply comes from the
  // stored row after the change, not from the copy read before it.
  return rules_reply(*load_account(c.svc.db, a.id), rules);
}

// Every key must be in QUEUEABLE and every path in QUEUE_PATHS. An empty `paths` list makes the
// entry match any path in apply_queued, and an empty `deviceId` matches any device. The reply
// counts all entries now queued for the account, earlier ones included: with 2 already waiting and
// `count` 3, it answers 5.
Json queue_reply_fields(Call& c) {
  Json b = c.body();
  Account a = named_account(c, b);
  if (!b.contains("fields") || !b["fields"].is_object() || b["fields"].empty())
    throw ApiError(400, "`fields` must be a non-empty map");
  for (auto& [key, value] : b["fields"].items()) {
    bool known = false;
    for (const char* q : QUEUEABLE) known = known || key == q;
    if (!known) throw ApiError(400, "`" + key + "` cannot be queued");
  }
  auto paths = opt_string_list(b, "paths");
  for (const auto& path : paths) {
    bool known = false;
    for (const char* q : QUEUE_PATHS) known = known || path == q;
    if (!known) throw ApiError(400, "`" + path + "` carries no queued fields");
  }
  QueuedReply entry{b["fields"], paths, opt_string(b, "deviceId").value_or("")};
  // Each copy is consumed by one reply, so `count` 3 scripts the next three matching replies.
  int count = opt_int(b, "count", 1, QUEUE_COUNT_MAX).value_or(1);
  auto& q = c.svc.queued[a.id];
  for (int i = 0; i < count; ++i) q.push_back(entry);
  return {{"queued", static_cast<int64_t>(q.size())}};
}

// A real break on the service's clock; seconds 0 ends the running one.
Json set_break(Call& c) {
  Json b = c.body();
  Account a = named_account(c, b);
  // When `seconds` is omitted, the account's own break length is used: with break_seconds 600, a
  // ten-minute break.
  int seconds = opt_int(b, "seconds", 0, 86400).value_or(a.break_seconds);
  if (seconds == 0) {
    a.break_until = 0;
    save_break(c.svc.db, a);
  } else {
    start_break(c.svc, a, seconds, opt_string(b, "message").value_or(""));
  }
  return {{"break", break_json(c.svc, a)}};
}

// What removing a PC on the dashboard does.
Json remove_device(Call& c) {
  Json b = c.body();
  Account a = named_account(c, b);
  std::string id = need_string(b, "deviceId");
  // The run's result is taken as the number of rows changed; 0 means neither the account nor the
  // device matched, hence the 404.
  if (c.svc.db.run("UPDATE devices SET removed = 1 WHERE account_id = ? AND device_id = ?",
                   {a.id, id}) == 0)
    throw ApiError(404, "no such device");
  return {{"ok", true}};
}

Json end_mission(Call& c) {
  Json b = c.body();
  Account a = named_account(c, b);
  // With no `reason`, the mission ends as "expired".
  return {{"ended", end_running_mission(c.svc, a, opt_string(b, "reason").value_or("expired"))}};
}

Json step_clock(Call& c) {
  Json b = c.body();
  double seconds = need_number(b, "seconds");
  // Only forward steps; the offset accumulates in the service and shifts every later now().
  if (seconds < 0 || seconds > CLOCK_STEP_MAX) throw ApiError(400, "`seconds` must be 0 to 400 days");
  c.svc.advance_clock(seconds);
  return {{"now", c.svc.now()}, {"offsetSeconds", c.svc.clock_offset()}};
}

// The check-in slot: granted or refused to every claim until reset, which
// also forgets the last grant, so the next claim is granted.
Json set_checkin_slot(Call& c) {
  Json b = c.body();
  Account a = named_account(c, b);
  std::string slot = need_string(b, "slot");
  if (slot == "grant" || slot == "deny") {
    c.svc.checkin_slot[a.id] = slot;
  } else if (slot == "reset") {
    // Forgetting the slot and zeroing checkin_prompt_at together means the next claim sees no
    // earlier grant.
    c.svc.checkin_slot.erase(a.id);
    c.svc.db.run("UPDATE accounts SET checkin_prompt_at = 0 WHERE id = ?", {a.id});
  } else {
    throw ApiError(400, "`slot` must be grant, deny or reset");
  }
  return {{"slot", slot}};
}

// The warning events the account's devices reported, oldest first.
Json list_warnings(Call& c) {
  if (!c.req.has_param("email")) throw ApiError(400, "`email` is required");
  // The query value is wrapped in a map so that named_account's need_string check applies to it
  // unchanged.
  Account a = named_account(c, Json{{"email", c.req.get_param_value("email")}});
  Json events = Json::array();
  for (auto& r : c.svc.db.query("SELECT at, body FROM warning_events WHERE account_id = ? ORDER BY id",
                                {a.id})) {
    // A body that does not parse becomes an empty map; the column's `at` then overrides any `at`
    // inside the body.
    Json event = parse_json(r.text(1)).value_or(Json::object());
    event["at"] = r.real(0);
    events.push_back(event);
  }
  return {{"events", events}};
}

Json read_clock(Call& c) {
  return {{"now", c.svc.now()}, {"offsetSeconds", c.svc.clock_offset()}};
}

Json list_requests(Call& c) {
  // atoll turns a missing or non-numeric value into 0, which lists the whole journal; passing the
  // last seen `seq` lists only newer requests.
  int64_t since = c.req.has_param("since") ? std::atoll(c.req.get_param_value("since").c_str()) : 0;
  return {{"requests", c.svc.recorded_requests(since)}};
}

Json clear_requests(Call& c) {
  c.svc.clear_recorded_requests();
  return {{"ok", true}};
}

// A scripted failure of one endpoint, so that a client's fail-closed paths can be tested.
Json script_fault(Call& c) {
  Json b = c.body();
  std::string path = need_string(b, "path");
  // Scenario paths cannot be faulted, so the interface that clears faults always stays reachable.
  if (path.empty() || path[0] != '/' || path.rfind(SCENARIO_PREFIX, 0) == 0)
    throw ApiError(400, "`path` must be a service path outside /__scenario/");
  Fault fault;
  if (auto status = opt_int(b, "status", 0, 599)) {
    // Status 0 means "answer late", so it must come with a delay; both 0 is refused below.
    if (*status != 0 && *status < 400) throw ApiError(400, "`status` must be 400 to 599 (or 0: answer late)");
    fault.status = *status;
  }
  fault.delay_ms = opt_int(b, "delayMs", 0, FAULT_DELAY_MAX_MS).value_or(0);
  fault.count = opt_int(b, "count", 1, QUEUE_COUNT_MAX).value_or(1);
  if (fault.status == 0 && fault.delay_ms == 0) throw ApiError(400, "a fault needs a `status` or a `delayMs`");
  // Replaces any fault already scripted for the same path.
  c.svc.set_fault(path, fault);
  return {{"fault", {{"path", path}, {"status", fault.status}, {"delayMs", fault.delay_ms},
                     {"count", fault.count}}}};
}

Json drop_faults(Call& c) {
  c.svc.clear_faults();
  return {{"ok", true}};
}

}  // namespace

// `requests` and `faults` each share one path between a read or write method and a DELETE that
// clears them.
void register_scenario_routes(httplib::Server& server, Service& svc) {
  const std::string p = SCENARIO_PREFIX;
  server.Post(p + "accounts", guarded(svc, put_account));
  server.Post(p + "rules", guarded(svc, put_rules));
  server.Post(p + "queue", guarded(svc, queue_reply_fields));
  server.Post(p + "break", guarded(svc, set_break));
  server.Post(p + "devices/remove", guarded(svc, remove_device));
  server.Post(p + "missions/end", guarded(svc, end_mission));
  server.Post(p + "clock/advance", guarded(svc, step_clock));
  server.Post(p + "checkin", guarded(svc, set_checkin_slot));
  server.Get(p + "warnings", guarded(svc, list_warnings));
  server.Get(p + "clock", guarded(svc, read_clock));
  server.Get(p + "requests", guarded(svc, list_requests));
  server.Delete(p + "requests", guarded(svc, clear_requests));
  server.Post(p + "faults", guarded(svc, script_fault));
  server.Delete(p + "faults", guarded(svc, drop_faults));
}

}  // namespace orbitkeeper::devserver
