/*
 * Serves the device endpoints: claiming a PC under the account's device limit, heartbeats,
 * block-cover reports and tamper reports. Each route runs inside guarded, so a thrown ApiError
 * rolls back whatever it wrote. A device row is keyed by account and device id and is soft-removed
 * through its removed flag. require_claimed_device gates heartbeats and block reports on a live
 * row, and device_list is what both the claim reply and its refusal show. A heartbeat stores the
 * device's context and last-seen time before it builds its reply, so anything the reply reads from
 * that row sees this heartbeat.
 */
#include "devserver/devices.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "devserver/handler.h"
#include "devserver/meter.h"
#include "devserver/missions.h"
#include "devserver/rules.h"

namespace orbitkeeper::devserver {

namespace {

// Counted in characters by char_count, not bytes, so an id at the limit may take more than 128
// bytes.
constexpr size_t DEVICE_ID_MAX = 128;
// The claim route cuts a longer name to this many characters rather than refusing it.
constexpr size_t DEVICE_NAME_MAX = 120;
// A device heartbeats every 30 s while the agent runs; one silent for longer
// than a few of those reads as offline.
constexpr double ONLINE_WITHIN_SECONDS = 90;
// A reported block is held to a day, far beyond any cover the agent raises: a
// length such as 1e300 would otherwise be cast past what an integer holds.
constexpr double LONGEST_BLOCK_SECONDS = 24 * 3600;

// A moment as "YYYY-MM-DDTHH:MM:SSZ": the first ten characters are the date,
// which is what the login page shows of it.
std::string iso_utc(double t) {
  // The cast drops fractions of a second: 86400.9 becomes 86400, which formats as
  // 1970-01-02T00:00:00Z.
  auto s = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[32];
  // For a four-digit year the text is 20 characters, well inside the 32-byte buffer.
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Refuses an empty or over-long id with 400 and otherwise returns it unchanged; the heartbeat
// calls it only for the check.
std::string checked_device_id(const std::string& id) {
  if (id.empty()) throw ApiError(400, "a device id is needed (`deviceId` or X-Device-Id)");
  if (char_count(id) > DEVICE_ID_MAX) throw ApiError(400, "device id too long");
  return id;
}

// The settings a reply carries: the account's own, with the place-scope flag worked out.
Json reply_settings(Service& svc, const Account& a) {
  // A stored value that is not a map is replaced by an empty one, so the key set below always
  // lands on an object.
  Json settings = a.settings.is_object() ? a.settings : Json::object();
  // Worked out from the account's current rules on every reply, so it follows rule edits at once.
  settings["locationScoped"] = location_scoped(a, load_rules(svc.db, a.id));
  return settings;
}

// The reply to one device's heartbeat. Whatever depends on where a device is
// comes from that device's own last context, never from another device of the
// account.
Json heartbeat_reply(Service& svc, const Account& a, const std::string& device_id) {
  Json settings = reply_settings(svc, a);
  // The every-use mission counts as active only when the setting is on and its activation holds
  // for this device's context at the current time; with the setting off, the activation is not
  // checked at all.
  bool every_use = settings.value("everyUseMission", false) &&
                   activation_holds(settings.value("everyUseMissionActivation", Json()),
                                    device_context(svc.db, a.id, device_id), svc.now());
  // warning, checkinDue, ruleAlerts and notifications always go out empty or false from here.
  Json reply = {{"ok", true},
                {"mission", running_mission(svc, a)},
                {"settings", settings},
                {"everyUseMissionActive", every_use},
                {"judgingNeeded", true},
                {"exampleSessionMission", {{"description", "Deep work on one task"}}},
                {"resumableMission", resumable_mission(svc, a)},
                {"warning", nullptr},
                {"checkinDue", false},
                {"ruleAlerts", Json::array()},
                {"break", break_json(svc, a, device_id)},
                {"meter", meter_json(svc, a)},
                {"notifications", Json::array()}};
  return reply;
}

}  // namespace

// Both refusals are 409 and differ only in the deregistered flag, which tells an agent whether its
// PC was removed or never got a row, as after a claim refused at the limit.
void require_claimed_device(Service& svc, const Account& a, const std::string& device_id) {
  auto rows = svc.db.query("SELECT removed FROM devices WHERE account_id = ? AND device_id = ?",
                           {a.id, device_id});
  if (rows.empty())
    throw ApiError(409, "This PC is not registered on the account (device limit reached?).",
                   {{"deregistered", false}});
  // Any nonzero removed value counts as removed.
  if (rows[0].integer(0) != 0)
    throw ApiError(409, "This PC was removed from the account.", {{"deregistered", true}});
}

Json device_list(Service& svc, const Account& a) {
  Json list = Json::array();
  const double now = svc.now();
  // Removed rows are left out, and the list is in claim order, oldest first.
  for (auto& r : svc.db.query(
           "SELECT device_id, name, os, claimed_at, last_seen_at FROM devices "
           "WHERE account_id = ? AND removed = 0 ORDER BY claimed_at",
           {a.id})) {
    // A claimed device that has never sent a heartbeat has no last_seen_at; it shows as offline
    // with null times.
    const bool seen = !r.is_null(4);
    list.push_back({{"deviceId", r.text(0)}, {"name", r.text(1)}, {"os", r.text(2)},
                    {"claimedAt", r.real(3)},
                    {"lastSeenAt", seen ? Json(r.real(4)) : Json(nullptr)},
                    {"online", seen && now - r.real(4) <= ONLINE_WITHIN_SECONDS},
                    {"lastSeen", seen ? Json(iso_utc(r.real(4))) : Json(nullptr)}});
  }
  return list;
}

// Adds four POST routes, each wrapped in guarded, so each one runs under the service lock in one
// transaction.
void register_device_routes(httplib::Server& server, Service& svc) {
  // Claiming again refreshes the name; a removed device may come back when there is room.
  server.Post("/devices/claim", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    // Here deviceId must come in the body; unlike the heartbeat, this route never falls back to
    // the header.
    std::string id = checked_device_id(need_string(b, "deviceId"));
    std::string name = opt_string(b, "name").value_or("");
    std::string os = opt_string(b, "os").value_or("");
    name = cut_chars(name, DEVICE_NAME_MAX);  // as the agent cuts it, never mid-character
    auto existing = c.svc.db.query(
        "SELECT removed FROM devices WHERE account_id = ? AND device_id = ?", {a.id, id});
    // A live row already holds a slot, so a repeat claim skips the limit check; no row or a
    // removed row needs a free slot.
    bool active = !existing.empty() && existing[0].integer(0) == 0;
    if (!active) {
      auto count = c.svc.db.query(
          "SELECT COUNT(*) FROM devices WHERE account_id = ? AND removed = 0", {a.id});
      // With a limit of 3 and three live devices, a fourth new id is refused, and the reply lists
      // the three so one can be picked for removal.
      if (count[0].integer(0) >= a.device_limit)
        throw ApiError(409,
                       "This account already has " + std::to_string(a.device_limit) +
                           " PCs. Remove one on the dashboard to add this one.",
                       {{"devices", device_list(c.svc, a)}});
    }
    // The upsert revives a removed row and updates name and os but keeps the first claimed_at, so
    // a returning device keeps its place in the list order.
    c.svc.db.run(
        "INSERT INTO devices (account_id, device_id, name, os, claimed_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (account_id, device_id) DO UPDATE SET name = excluded.name, os = excluded.os, "
        "removed = 0",
        {a.id, id, name, os, c.svc.now()});
    return {{"ok", true}, {"device", {{"deviceId", id}, {"name", name}, {"os", os}}},
            {"devices", device_list(c.svc, a)}};
  }));

  server.Post("/devices/heartbeat", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    // The body's deviceId wins; without it the X-Device-Id header is used.
    std::string id = opt_string(b, "deviceId").value_or(c.device_id());
    checked_device_id(id);
    auto ssid = opt_string(b, "ssid");
    // A missing offset counts as 0, anything beyond a full day either way is refused, and the cast
    // below keeps whole minutes: 90.7 is stored as 90.
    double tz = opt_number(b, "tzOffsetMinutes").value_or(0);
    if (std::fabs(tz) > 24 * 60) throw ApiError(400, "`tzOffsetMinutes` out of range");
    // These fields are read only so that a wrong type is refused with 400; their values are not
    // kept.
    opt_string(b, "os");
    opt_bool(b, "wantsNotices");
    opt_number(b, "scanLoopAgeSeconds");
    auto lat = opt_number(b, "lat"), lng = opt_number(b, "lng");
    auto accuracy = opt_number(b, "accuracyM");
    auto loc_error = opt_string(b, "locError");
    // A position needs both coordinates; one alone is refused.
    if (lat.has_value() != lng.has_value()) throw ApiError(400, "`lat` and `lng` come together");
    if (lat && (std::fabs(*lat) > 90 || std::fabs(*lng) > 180))
      throw ApiError(400, "position out of range");
    // Every field is checked before the claim check, so a malformed body gets 400 even from an
    // unclaimed device.
    require_claimed_device(c.svc, a, id);
    // The context replaces the stored one whole on each heartbeat, so a position or location error
    // not sent this time is dropped.
    Json context = {{"ssid", ssid ? Json(*ssid) : Json(nullptr)},
                    {"tzOffsetMinutes", static_cast<int>(tz)}};
    if (lat) {
      context["lat"] = *lat;
      context["lng"] = *lng;
      if (accuracy) context["accuracyM"] = *accuracy;
    } else if (loc_error) {
      context["locError"] = *loc_error;
    }
    c.svc.db.run("UPDATE devices SET last_seen_at = ?, context = ? WHERE account_id = ? AND device_id = ?",
                 {c.svc.now(), dump_ascii(context), a.id, id});
    Json reply = heartbeat_reply(c.svc, a, id);
    c.svc.apply_queued(a.id, id, "/devices/heartbeat", reply);
    return reply;
  }));

  // A block cover went up ({seconds, sourceKind, ...}) or came down ({clear: true}).
  server.Post("/devices/blocking", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    // This route takes the device id from the header only.
    std::string id = c.device_id();
    Json blocking = nullptr;
    // Anything but clear: true reports a cover going up and needs seconds; that includes clear:
    // false and a body with no clear field.
    if (opt_bool(b, "clear") != true) {
      double seconds = need_number(b, "seconds");
      if (seconds < 0) throw ApiError(400, "`seconds` must not be negative");
      // Negative seconds are refused but a long cover is capped: 1e300 becomes 86400 before the
      // integer cast.
      seconds = std::min(seconds, LONGEST_BLOCK_SECONDS);
      std::string kind = opt_string(b, "sourceKind").value_or("rule");
      if (kind != "rule" && kind != "keyword" && kind != "timelimit" && kind != "mission")
        throw ApiError(400, "`sourceKind` has an unknown value");
      // Fractional seconds are dropped: 12.9 is stored as 12.
      blocking = {{"seconds", static_cast<int64_t>(seconds)}, {"sourceKind", kind},
                  {"reason", opt_string(b, "reason").value_or("")}, {"since", c.svc.now()}};
    }
    require_claimed_device(c.svc, a, id);
    c.svc.db.run("UPDATE devices SET blocking = ? WHERE account_id = ? AND device_id = ?",
                 {blocking.is_null() ? DbValue(nullptr) : DbValue(dump_ascii(blocking)), a.id, id});
    return {{"ok", true}};
  }));

  server.Post("/devices/tamper", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    // kind is stored as the log detail without a check against a set of values.
    std::string kind = need_string(b, "kind");
    LogRow row;
    // As with the heartbeat, the body's deviceId wins over the header.
    row.device_id = opt_string(b, "deviceId").value_or(c.device_id());
    row.status = "TAMPER";
    row.detail = kind;
    insert_log(c.svc, a, row);
    return {{"ok", true}};
  }));
}

}  // namespace orbitkeeper::devserver
