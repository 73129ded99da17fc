/*
 * Times missions on the service clock in the missions table and builds the JSON that replies
 * carry. running_row is the entry point for most reads: it first closes every overdue mission as
 * 'expired' and then returns the newest open mission. running_mission, resumable_mission,
 * end_running_mission and judge_against_mission all go through running_row, so expiry happens
 * whenever any of them is called. A session mission that expired within RESUME_WINDOW_SECONDS can
 * be reopened in place. Scans that share no long word with the description add to its strays
 * count.
 */
#include "devserver/missions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "devserver/handler.h"
#include "devserver/rules.h"

namespace orbitkeeper::devserver {

namespace {

constexpr int DEFAULT_SESSION_MINUTES = 45;
// Half an hour after its scheduled end, an expired session mission can no longer be resumed.
constexpr int RESUME_WINDOW_SECONDS = 1800;
constexpr size_t DESCRIPTION_MAX = 2000;

const char* MISSION_COLUMNS =
    "SELECT id, title, description, session, started_at, duration_seconds, ended_at, end_reason, "
    "strays, strays_allowed FROM missions ";

std::string duration_label(int64_t seconds) {
  // Rounds up to whole minutes. For example, 61 s gives "2 min", 3600 s gives "1 h", and 5430 s
  // (91 min) gives "1 h 31 min".
  int64_t minutes = (seconds + 59) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string out = std::to_string(minutes / 60) + " h";
  if (minutes % 60) out += " " + std::to_string(minutes % 60) + " min";
  return out;
}

// The service names a mission from its description: its first few words, capitalised.
std::string title_from(const std::string& description) {
  std::istringstream words(description);
  std::string word, title;
  // Takes at most six whitespace-separated words and joins them with single spaces.
  for (int i = 0; i < 6 && words >> word; ++i) title += (title.empty() ? "" : " ") + word;
  // Only the first byte is uppercased. The cast to unsigned char keeps toupper defined for bytes
  // above 127.
  if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  return title.empty() ? "Mission" : title;
}

Json mission_json(const DbRow& r, double now) {
  // The column numbers follow the order of MISSION_COLUMNS.
  double started = r.real(4);
  int64_t duration = r.integer(5);
  double remaining = std::max(0.0, started + duration - now);
  // A zero duration counts as complete. For example, started 100, duration 600 and now 400 give
  // progress 0.5. Progress is capped at 1.
  double progress = duration > 0 ? std::min(1.0, (now - started) / duration) : 1.0;
  return {{"id", std::to_string(r.integer(0))}, {"title", r.text(1)}, {"description", r.text(2)},
          {"session", r.integer(3) != 0}, {"durationLabel", duration_label(duration)},
          {"durationSeconds", duration}, {"startedAt", started},
          {"remainingSeconds", static_cast<int64_t>(std::ceil(remaining))},
          {"progress", progress}, {"strays", r.integer(8)}, {"straysAllowed", r.integer(9)}};
}

std::optional<DbRow> running_row(Service& svc, const Account& a) {
  // Missions end on the service's clock, whether or not anyone was asking.
  svc.db.run(
      "UPDATE missions SET ended_at = started_at + duration_seconds, end_reason = 'expired' "
      "WHERE account_id = ? AND ended_at IS NULL AND started_at + duration_seconds <= ?",
      {a.id, svc.now()});
  // If there are several open rows, the one with the highest id is taken.
  auto rows = svc.db.query(std::string(MISSION_COLUMNS) +
                               "WHERE account_id = ? AND ended_at IS NULL ORDER BY id DESC LIMIT 1",
                           {a.id});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

Json start_mission(Service& svc, const Account& a, const std::string& description, bool session,
                   int64_t seconds) {
  svc.db.run(
      "INSERT INTO missions (account_id, title, description, session, started_at, duration_seconds) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {a.id, title_from(description), description, int64_t{session ? 1 : 0}, svc.now(), seconds});
  // The new row is read back through running_mission, so the reply has the same shape as every
  // other mission reply.
  return running_mission(svc, a);
}

}  // namespace

Json running_mission(Service& svc, const Account& a) {
  auto row = running_row(svc, a);
  if (!row) return nullptr;
  return mission_json(*row, svc.now());
}

Json resumable_mission(Service& svc, const Account& a) {
  // A resume is offered only when nothing is running. running_row has just expired any overdue
  // mission, so a mission that only now ran out can be offered.
  if (running_row(svc, a)) return nullptr;
  // Only session missions that ended by expiry qualify, and only those whose end is later than now
  // minus 1800 s. The most recent one is chosen.
  auto rows = svc.db.query(std::string(MISSION_COLUMNS) +
                               "WHERE account_id = ? AND session = 1 AND end_reason = 'expired' "
                               "AND ended_at > ? ORDER BY ended_at DESC LIMIT 1",
                           {a.id, svc.now() - RESUME_WINDOW_SECONDS});
  if (rows.empty()) return nullptr;
  return {{"id", std::to_string(rows[0].integer(0))}, {"title", rows[0].text(1)},
          {"description", rows[0].text(2)}};
}

bool end_running_mission(Service& svc, const Account& a, const std::string& reason) {
  auto row = running_row(svc, a);
  if (!row) return false;
  // An empty reason is stored as "ended".
  svc.db.run("UPDATE missions SET ended_at = ?, end_reason = ? WHERE id = ?",
             {svc.now(), reason.empty() ? std::string("ended") : reason, row->integer(0)});
  return true;
}

Json judge_against_mission(Service& svc, const Account& a, const std::string& seen) {
  auto row = running_row(svc, a);
  if (!row) return nullptr;
  std::string haystack = lower(seen);
  // Each word of the description is lowercased and stripped of characters that are not letters or
  // digits. Words shorter than four are ignored. For "Write the report.", the words "write" and
  // "report" are kept and "the" is dropped. A scan whose text contains "reports" then counts as
  // mentioning the mission, since the match is a substring match.
  std::istringstream words(lower(row->text(2)));
  std::string word;
  bool any_word = false, mentioned = false;
  while (words >> word) {
    word.erase(std::remove_if(word.begin(), word.end(),
                              [](unsigned char ch) { return !std::isalnum(ch); }),
               word.end());
    if (word.size() < 4) continue;
    any_word = true;
    mentioned = mentioned || haystack.find(word) != std::string::npos;
  }
  // A description with no word of four or more characters never strays.
  bool strayed = any_word && !mentioned;
  if (strayed) svc.db.run("UPDATE missions SET strays = strays + 1 WHERE id = ?", {row->integer(0)});
  // The mission is read again so the reply shows the strays count after this increment.
  Json m = running_mission(svc, a);
  m["strayed"] = strayed;
  return m;
}

void register_mission_routes(httplib::Server& server, Service& svc) {
  // The agent starts a session mission ({description, session: true}); the tray a
  // declared one with its own length ({description, durationSeconds}).
  server.Post("/missions", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    std::string description = need_string(b, "description");
    // A description made only of spaces, tabs or line breaks is refused.
    if (description.find_first_not_of(" \t\r\n") == std::string::npos)
      throw ApiError(400, "Say what you'll be doing.");
    check_chars(description, DESCRIPTION_MAX, "description");
    bool session = opt_bool(b, "session").value_or(false);
    // The session length comes from the account setting, or 45 minutes if it is not set.
    int64_t minutes = a.settings.value("sessionMissionMinutes", DEFAULT_SESSION_MINUTES);
    int64_t seconds = minutes * 60;
    if (auto d = opt_number(b, "durationSeconds")) {
      // The same 60 to 86400 s range applies to session missions that give a duration. A
      // fractional value is truncated.
      if (*d < 60 || *d > 24 * 3600) throw ApiError(400, "`durationSeconds` must be 60 to 86400");
      seconds = static_cast<int64_t>(*d);
    } else if (!session) {
      throw ApiError(400, "`durationSeconds` is needed for a mission that is not a session");
    }
    // The conflict check runs after validation, and running_mission first expires anything
    // overdue, so an overdue mission does not block a new one.
    if (!running_mission(c.svc, a).is_null()) throw ApiError(409, "A mission is already running.");
    Json reply = {{"mission", start_mission(c.svc, a, description, session, seconds)}};
    c.status = 201;
    return reply;
  }));

  // Resuming reopens the mission that ran out, for the same length, rather than adding one.
  server.Post("/missions/resume", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    // A missing or false `confirmed` is refused. Only a literal true passes.
    if (opt_bool(b, "confirmed") != true) throw ApiError(400, "`confirmed` must be true");
    Json offer = resumable_mission(c.svc, a);
    if (offer.is_null()) throw ApiError(409, "There is no mission to continue.");
    // The same row is reopened. It keeps its duration_seconds and strays, and its clock starts
    // again from now.
    c.svc.db.run("UPDATE missions SET ended_at = NULL, end_reason = NULL, started_at = ? WHERE id = ?",
                 {c.svc.now(), std::stoll(offer["id"].get<std::string>())});
    c.status = 201;
    return {{"mission", running_mission(c.svc, a)}};
  }));

  server.Post("/missions/session/end", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json b = c.body();
    std::string reason = opt_string(b, "reason").value_or("");
    return {{"ok", true}, {"ended", end_running_mission(c.svc, a, reason)}};
  }));

  server.Get("/gate", guarded(svc, [](Call& c) -> Json {
    Account a = c.account();
    Json names = Json::array();
    for (auto& r : active_rules(c.svc, a, c.device_id())) names.push_back(r.name());
    Json mission = running_mission(c.svc, a);
    // The gate is active when any rule is active for this device or a mission is running.
    return {{"active", !names.empty() || !mission.is_null()}, {"mission", mission},
            {"activeRules", names}};
  }));
}

}  // namespace orbitkeeper::devserver
