/*
 * Serves emotion check-ins and a few small account endpoints. A check-in is created with a
 * generated "ci_" id, read back as a list in creation order, and can then be patched or deleted by
 * id. Patch and delete first confirm that the id belongs to the caller's account and answer 404
 * otherwise. The prompt endpoint grants at most one check-in prompt per account each ten minutes,
 * unless the service holds a scripted answer for that account. Warning events are stored as their
 * whole request body.
 */
#include "devserver/journal.h"

#include "devserver/crypto.h"
#include "devserver/handler.h"

namespace orbitkeeper::devserver {

namespace {

// The service grants one check-in prompt per account in this many seconds, across devices.
constexpr double CHECKIN_SLOT_SECONDS = 600;
// More than 20 emotions are refused, not cut.
constexpr size_t EMOTIONS_MAX = 20;
constexpr size_t EMOTION_CHARS_MAX = 40;
constexpr size_t NOTE_MAX = 2000;

// Absent or null emotions give an empty list; each entry must be non-empty text of at most 40
// characters.
Json checked_emotions(const Json& b) {
  auto list = opt_string_list(b, "emotions");
  if (list.size() > EMOTIONS_MAX) throw ApiError(400, "too many emotions");
  for (const auto& e : list)
    if (e.empty() || char_count(e) > EMOTION_CHARS_MAX) throw ApiError(400, "an emotion is empty or too long");
  return list;
}

// A null note stays null, so a patch with "note": null clears the stored note.
Json checked_note(const Json& b) {
  auto note = opt_string(b, "note");
  if (!note) return nullptr;
  check_chars(*note, NOTE_MAX, "note");
  return *note;
}

// Ids travel as text, but a number is taken as its text.
Json id_text(const Json& b, const char* key) {
  auto it = b.find(key);
  if (it == b.end() || it->is_null()) return nullptr;
  if (it->is_string()) return *it;
  // Only integers are taken: 42 becomes "42", while 4.2 is refused as not a text.
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  throw ApiError(400, std::string("`") + key + "` must be a text");
}

// Columns follow CHECKIN_COLUMNS; stored emotions that fail to parse read back as an empty list,
// and a place that fails to parse reads back as null.
Json checkin_json(const DbRow& r) {
  return {{"id", r.text(0)}, {"moment", r.text(1)},
          {"emotions", parse_json(r.text(2)).value_or(Json::array())},
          {"note", r.is_null(3) ? Json(nullptr) : Json(r.text(3))},
          {"logId", r.is_null(4) ? Json(nullptr) : Json(r.text(4))},
          {"missionId", r.is_null(5) ? Json(nullptr) : Json(r.text(5))},
          {"place", r.is_null(6) ? Json(nullptr) : parse_json(r.text(6)).value_or(Json(nullptr))},
          {"createdAt", r.real(7)}};
}

// Ends with a space so a WHERE clause can be appended directly.
const char* CHECKIN_COLUMNS =
    "SELECT id, moment, emotions, note, log_id, mission_id, place, created_at FROM checkins ";

// Checks the id and the account together, so another account's check-in answers 404 the same as a
// missing one.
void require_checkin(Call& c, const Account& a, const std::string& id) {
  if (c.svc.db.query("SELECT 1 FROM checkins WHERE id = ? AND account_id = ?", {id, a.id}).empty())
    throw ApiError(404, "no such check-in");
}

}  // namespace

void register_journal_routes(httplib::Server& server, Service& svc) {
  server.Post("/emotions", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    std::string moment = need_string(b, "moment");
    if (moment != "block" && moment != "break" && moment != "mission_start" &&
        moment != "mission_end" && moment != "warning")
      throw ApiError(400, "`moment` has an unknown value");
    Json emotions = checked_emotions(b);
    Json note = checked_note(b);
    Json log_id = id_text(b, "logId"), mission_id = id_text(b, "missionId");
    Json place = nullptr;
    // A place must carry numeric lat and lng; accuracyM defaults to 0 and source to "device".
    if (b.contains("place") && !b["place"].is_null()) {
      const Json& p = b["place"];
      if (!p.is_object()) throw ApiError(400, "`place` must be a map");
      place = {{"lat", need_number(p, "lat")}, {"lng", need_number(p, "lng")},
               {"accuracyM", opt_number(p, "accuracyM").value_or(0)},
               {"source", opt_string(p, "source").value_or("device")}};
    }
    std::string id = "ci_" + random_hex(12);
    auto text_or_null = [](const Json& v) { return v.is_null() ? DbValue(nullptr) : DbValue(v.get<std::string>()); };
    c.svc.db.run(
        "INSERT INTO checkins (id, account_id, device_id, moment, emotions, note, log_id, mission_id, "
        "place, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, a.id, c.device_id(), moment, dump_ascii(emotions), text_or_null(note),
         text_or_null(log_id), text_or_null(mission_id),
         place.is_null() ? DbValue(nullptr) : DbValue(dump_ascii(place)), c.svc.now()});
    // guarded takes the status from the Call only after the commit, so a created check-in answers
    // 201.
    c.status = 201;
    return {{"id", id}};
  }));

  server.Get("/emotions", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json list = Json::array();
    // Ordered by creation time with the id breaking ties, so the order stays the same between
    // calls.
    for (auto& r : c.svc.db.query(std::string(CHECKIN_COLUMNS) +
                                      "WHERE account_id = ? ORDER BY created_at, id",
                                  {a.id}))
      list.push_back(checkin_json(r));
    return {{"checkins", list}};
  }));

  // The emotions sent replace the stored selection whole; a note replaces the note.
  server.Patch(R"(/emotions/([A-Za-z0-9_-]{1,64}))", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    std::string id = c.req.matches[1].str();
    // Presence goes by key: a note key holding null clears the note, while a missing key leaves it
    // alone.
    bool has_emotions = b.contains("emotions"), has_note = b.contains("note");
    if (!has_emotions && !has_note) throw ApiError(400, "send `emotions` or `note`");
    Json emotions = has_emotions ? checked_emotions(b) : Json();
    Json note = has_note ? checked_note(b) : Json();
    // Both fields are checked before ownership, so a bad value gets 400 even for an unknown id.
    require_checkin(c, a, id);
    if (has_emotions)
      c.svc.db.run("UPDATE checkins SET emotions = ? WHERE id = ?", {dump_ascii(emotions), id});
    if (has_note)
      c.svc.db.run("UPDATE checkins SET note = ? WHERE id = ?",
                   {note.is_null() ? DbValue(nullptr) : DbValue(note.get<std::string>()), id});
    // The row is read back after the updates so the reply shows what was stored.
    auto rows = c.svc.db.query(std::string(CHECKIN_COLUMNS) + "WHERE id = ?", {id});
    Json reply = checkin_json(rows.front());
    reply["ok"] = true;
    return reply;
  }));

  server.Delete(R"(/emotions/([A-Za-z0-9_-]{1,64}))", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    std::string id = c.req.matches[1].str();
    require_checkin(c, a, id);
    c.svc.db.run("DELETE FROM checkins WHERE id = ? AND account_id = ?", {id, a.id});
    return {{"ok", true}, {"deleted", true}};
  }));

  server.Post("/emotions/prompt", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    auto scripted = c.svc.checkin_slot.find(a.id);
    // A scripted entry for the account overrides the clock, and only the text "grant" asks.
    // Without one, a prompt is granted once 600 s have passed since the last grant: after a grant
    // at 1000, a request at 1599 is refused and one at 1600 asks.
    bool ask = scripted != c.svc.checkin_slot.end()
                   ? scripted->second == "grant"
                   : c.svc.now() - a.checkin_prompt_at >= CHECKIN_SLOT_SECONDS;
    // Only a granted prompt restarts the slot; a refused one leaves the time alone.
    if (ask) c.svc.db.run("UPDATE accounts SET checkin_prompt_at = ? WHERE id = ?", {c.svc.now(), a.id});
    return {{"ask", ask}};
  }));

  server.Post("/warnings/event", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    std::string kind = need_string(b, "kind");
    if (kind != "fired" && kind != "suppressed" && kind != "dismissed" && kind != "action_taken")
      throw ApiError(400, "`kind` has an unknown value");
    // tier is read only for its type check; the stored body keeps every field as it was sent.
    opt_string(b, "tier");
    c.svc.db.run("INSERT INTO warning_events (account_id, at, body) VALUES (?, ?, ?)",
                 {a.id, c.svc.now(), dump_ascii(b)});
    return {{"ok", true}};
  }));

  server.Get("/moderator/status", guarded(svc, [](Call& c) -> Json {
    // Needs a valid token like the other routes; the flag comes from the token's account.
    return {{"isModerator", c.account().moderator}};
  }));
}

}  // namespace orbitkeeper::devserver
