/*
 * Writes activity rows to the logs table and turns the recent infraction rows into the account
 * meter and forced breaks. record_infraction inserts a row, then asks meter_state for the count,
 * and calls start_break once the count reaches the threshold. The break fields on Account
 * (break_started_at, break_until, break_message) are shared: start_break sets and saves them,
 * meter_state counts only rows after the break began, and break_json reads them. break_json also
 * checks the blocking state that other devices on the account reported. The routes serve the meter
 * and break to clients, and take appeals that remove an infraction from the meter.
 */
#include "devserver/meter.h"

#include <algorithm>
#include <cmath>

#include "devserver/accounts.h"
#include "devserver/handler.h"

namespace orbitkeeper::devserver {

namespace {
const char* BREAK_MESSAGE = "Too many infractions, time for some fresh air, go for a walk";
const char* MIRROR_MESSAGE = "Another device on this account is blocked, so this one rests too";
// Appeals: at most this many in an hour, and an argument needs some substance.
constexpr int CHALLENGES_PER_HOUR = 3;
// Compared with char_count of the argument. Any argument this long is accepted.
constexpr size_t CHALLENGE_MIN_CHARS = 40;
}  // namespace

int64_t insert_log(Service& svc, const Account& a, const LogRow& r) {
  svc.db.run(
      "INSERT INTO logs (account_id, device_id, at, status, detail, app, window_title, site, rule, "
      "keyword, infraction) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {a.id, r.device_id, svc.now(), r.status, r.detail, r.app, r.window_title, r.site, r.rule,
       r.keyword, int64_t{r.infraction ? 1 : 0}});
  // The id is read on the same database right after the insert, so it is the id of the row just
  // written.
  return svc.db.last_insert_id();
}

MeterState meter_state(Service& svc, const Account& a) {
  // The count starts at the later of two times: the start of the window or the start of the last
  // break. With now 1000, a window of 600 and a break that began at 700, since is 700. The test is
  // a strict `at >`, so a row logged at exactly since is not counted.
  double since = std::max(svc.now() - a.meter_window_seconds, a.break_started_at);
  auto rows = svc.db.query(
      "SELECT COUNT(*) FROM logs WHERE account_id = ? AND infraction = 1 AND appealed = 0 AND at > ?",
      {a.id, since});
  MeterState m;
  m.count = static_cast<int>(rows[0].integer(0));
  bool on_break = a.break_until > svc.now();
  // Warns only when the count is exactly one below the threshold. With a threshold of 5, a count
  // of 4 warns and a count of 5 or more does not. No warning shows during a break.
  m.warn = !on_break && m.count == a.meter_threshold - 1;
  return m;
}

void start_break(Service& svc, Account& a, int seconds, const std::string& message) {
  a.break_started_at = svc.now();
  a.break_until = a.break_started_at + seconds;
  // An empty message falls back to BREAK_MESSAGE.
  a.break_message = message.empty() ? BREAK_MESSAGE : message;
  save_break(svc.db, a);
}

int64_t record_infraction(Service& svc, Account& a, const LogRow& row) {
  LogRow r = row;
  r.infraction = true;
  int64_t id = insert_log(svc, a, r);
  // The insert comes first, so the count includes this row. start_break then sets break_started_at
  // to now, and later counts use `at > now`, so this row and all earlier ones leave the meter.
  if (meter_state(svc, a).count >= a.meter_threshold) start_break(svc, a, a.break_seconds, "");
  return id;
}

Json meter_json(Service& svc, const Account& a) {
  auto m = meter_state(svc, a);
  return {{"count", m.count}, {"warn", m.warn}, {"threshold", a.meter_threshold},
          {"windowSeconds", a.meter_window_seconds}};
}

Json break_json(Service& svc, const Account& a, const std::string& device_id) {
  // This is negative when the account's break has already ended or never ran.
  double left = a.break_until - svc.now();
  std::string message = a.break_message;
  if (!device_id.empty()) {
    auto rows = svc.db.query(
        "SELECT blocking FROM devices WHERE account_id = ? AND device_id != ? AND removed = 0 "
        "AND blocking IS NOT NULL",
        {a.id, device_id});
    for (const auto& row : rows) {
      // Parsing is done without exceptions. Text that does not parse gives a value that is not an
      // object, and that row is skipped.
      Json blocking = Json::parse(row.text(0), nullptr, false);
      if (!blocking.is_object()) continue;
      // The block ends at since + seconds. A missing field counts as 0.
      double ends = blocking.value("since", 0.0) + blocking.value("seconds", 0.0);
      // Another device's block replaces the account's break only if it has more time left. When it
      // does, the message switches to MIRROR_MESSAGE.
      if (ends - svc.now() > left) {
        left = ends - svc.now();
        message = MIRROR_MESSAGE;
      }
    }
  }
  // Less than a second left counts as no break. For example, 0.4 gives null, while 1.2 is rounded
  // up to 2 seconds.
  if (left < 1) return nullptr;
  return {{"secondsRemaining", static_cast<int64_t>(std::ceil(left))}, {"message", message}};
}

void register_meter_routes(httplib::Server& server, Service& svc) {
  // The tray reads the top-level count; the agent's break poll reads `break` and `meter`.
  server.Get("/logs/meter", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json meter = meter_json(c.svc, a);
    Json reply = {{"count", meter["count"]}, {"threshold", a.meter_threshold},
                  {"windowSeconds", a.meter_window_seconds}, {"meter", meter},
                  {"break", break_json(c.svc, a, c.device_id())}};
    // The reply is built in full first and then passed to apply_queued, along with the account,
    // the device and the route.
    c.svc.apply_queued(a.id, c.device_id(), "/logs/meter", reply);
    return reply;
  }));

  // The stand-in cannot weigh an argument; it accepts one that explains itself at some
  // length, and an accepted appeal takes the infraction off the meter.
  server.Post("/challenges", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    std::string argument = need_string(b, "argument");
    opt_string(b, "rule");
    opt_string(b, "keyword");
    opt_string(b, "activity");
    opt_string(b, "image_base64");
    std::optional<int64_t> log_id;
    if (auto id = b.find("logId"); id != b.end() && !id->is_null()) {
      // A string id is read with atoll. Text that does not start with digits becomes 0.
      if (id->is_number_integer()) log_id = id->get<int64_t>();
      else if (id->is_string()) log_id = std::atoll(id->get<std::string>().c_str());
      else throw ApiError(400, "`logId` must be a text or a number");
    }
    auto recent = c.svc.db.query("SELECT COUNT(*) FROM challenges WHERE account_id = ? AND at > ?",
                                 {a.id, c.svc.now() - 3600});
    // Every appeal made in the last hour counts, whether it was accepted or not. An appeal is only
    // recorded once it passes this check, so the fourth appeal within the hour gets 429.
    if (recent[0].integer(0) >= CHALLENGES_PER_HOUR)
      throw ApiError(429, "Too many appeals this hour; try again later.");
    bool accepted = char_count(argument) >= CHALLENGE_MIN_CHARS;
    c.svc.db.run("INSERT INTO challenges (account_id, at, accepted) VALUES (?, ?, ?)",
                 {a.id, c.svc.now(), int64_t{accepted ? 1 : 0}});
    // The update is limited to the caller's account, so another account's log id changes nothing.
    // meter_state skips rows marked appealed, so the accepted infraction drops out of the count.
    if (accepted && log_id)
      c.svc.db.run("UPDATE logs SET appealed = 1 WHERE id = ? AND account_id = ?", {*log_id, a.id});
    return {{"accepted", accepted},
            {"reasoning", accepted ? "That context makes sense; the block is lifted."
                                   : "Say a little more about why this was fine."},
            {"note", "judged by the development stand-in"}};
  }));
}

}  // namespace orbitkeeper::devserver
