// Check-ins, missions, the scenario interface and persistence.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

// A check-in is created with a place and log id, changed field by field with PATCH, and deleted.
// Other accounts cannot reach it.
TEST_F(DevServerTest, CheckInIsCreatedReplacedAndDeleted) {
  std::string token = account_with_device("journal@test", {});
  auto created = post("/emotions", {{"logId", "12"}, {"missionId", nullptr}, {"moment", "block"},
                                    {"emotions", {"bored", "restless"}}, {"note", nullptr},
                                    {"place", {{"lat", 52.0}, {"lng", 4.0}, {"accuracyM", 30}, {"source", "device"}}}},
                     token, "pc-1");
  // Any success status passes here, whether 200 or 201.
  ASSERT_LT(created.status, 300);
  std::string id = created.body["id"];
  auto path = "/emotions/" + id;

  // Two PATCHes each send one field, and the second must not undo the first.
  auto words = send("PATCH", path, Json{{"emotions", {"calm"}}}.dump(), token, "pc-1");
  ASSERT_EQ(words.status, 200);
  auto note = send("PATCH", path, Json{{"note", "went for a walk"}}.dump(), token, "pc-1");
  ASSERT_EQ(note.status, 200);
  auto listed = get("/emotions", token).body["checkins"];
  ASSERT_EQ(listed.size(), 1u);
  // The list ["bored", "restless"] became ["calm"], so a PATCH of emotions replaces the list.
  EXPECT_EQ(listed[0]["emotions"], Json({"calm"}));  // replaced whole, not merged
  EXPECT_EQ(listed[0]["note"], "went for a walk");
  // Fields no PATCH named, such as logId and place, keep their values from creation.
  EXPECT_EQ(listed[0]["logId"], "12");
  EXPECT_EQ(listed[0]["place"]["source"], "device");

  // Another account cannot touch it.
  std::string other = account_with_device("journal-other@test", {});
  // The other account's DELETE gets 404. The owner's DELETE then succeeds, which shows the
  // check-in was left alone.
  EXPECT_EQ(send("DELETE", path, "", other).status, 404);

  EXPECT_EQ(send("DELETE", path, "", token).status, 200);
  EXPECT_TRUE(get("/emotions", token).body["checkins"].empty());
  // After deletion both DELETE and PATCH of the same id give 404.
  EXPECT_EQ(send("DELETE", path, "", token).status, 404);
  EXPECT_EQ(send("PATCH", path, Json{{"note", "x"}}.dump(), token).status, 404);
}

TEST_F(DevServerTest, CheckInSlotIsGrantedOncePerTenMinutesPerAccount) {
  std::string token = account_with_device("slot@test", {});
  // The first prompt is granted and the second, at the same clock time, is not. Advancing 601
  // seconds passes the ten-minute window of 600 seconds.
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], true);
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], false);
  advance(601);
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], true);

  // A test's say over the slot lasts until it is reset; a reset grants the next claim.
  auto slot = [&](const char* state) {
    EXPECT_EQ(post("/__scenario/checkin", {{"email", "slot@test"}, {"slot", state}}).status, 200);
  };
  // "grant" grants every claim until a reset and "deny" refuses every one. After "reset" the
  // normal rule returns: the next claim is granted and the one after it refused.
  slot("grant");
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], true);
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], true);
  slot("deny");
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], false);
  slot("reset");
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], true);
  EXPECT_EQ(post("/emotions/prompt", nullptr, token).body["ask"], false);
  // A slot state other than grant, deny or reset is refused with 400.
  EXPECT_EQ(post("/__scenario/checkin", {{"email", "slot@test"}, {"slot", "maybe"}}).status, 400);
}

TEST_F(DevServerTest, WarningEventsAreReadBack) {
  std::string token = account_with_device("warned@test", {});
  ASSERT_EQ(post("/warnings/event", {{"zoneId", "7"}, {"kind", "dismissed"}, {"tier", "high"},
                                     {"score", nullptr}, {"factors", nullptr}},
                 token).status,
            200);
  ASSERT_EQ(post("/warnings/event", {{"zoneId", nullptr}, {"kind", "action_taken"}, {"tier", "high"},
                                     {"score", nullptr}, {"factors", nullptr}},
                 token).status,
            200);
  // Events are read back through the scenario route in the order they were posted, keyed by the
  // account's e-mail.
  Json events = get("/__scenario/warnings?email=warned@test").body["events"];
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["kind"], "dismissed");
  EXPECT_EQ(events[0]["zoneId"], "7");
  EXPECT_EQ(events[1]["kind"], "action_taken");
  // Each event is stamped with a numeric time that the client did not send.
  EXPECT_TRUE(events[1]["at"].is_number());
  // An e-mail with no account gets 404 rather than an empty list.
  EXPECT_EQ(get("/__scenario/warnings?email=nobody@test").status, 404);
}

TEST_F(DevServerTest, SessionMissionCollectsStraysEndsOnTimeAndCanBeResumed) {
  std::string token = account_with_device("mission@test", {});
  auto started = post("/missions", {{"description", "write the quarterly report"}, {"session", true}}, token);
  ASSERT_EQ(started.status, 201);
  Json mission = started.body["mission"];
  EXPECT_FALSE(mission["title"].get<std::string>().empty());
  // A session mission without a duration gets 45 minutes. The input-limits test shows
  // sessionMissionMinutes changing that label to 30 min.
  EXPECT_EQ(mission["durationLabel"], "45 min");
  // Only one session mission may be open per account, so a second start gets 409.
  EXPECT_EQ(post("/missions", {{"description", "another"}, {"session", true}}, token).status, 409);

  EXPECT_EQ(heartbeat(token)["mission"]["id"], mission["id"]);
  EXPECT_EQ(get("/gate", token).body["active"], true);
  // Text about the report is on task, while unrelated text counts as a stray, making strays 1.
  EXPECT_EQ(triage(token, "Quarterly report draft").body["mission"]["strayed"], false);
  auto stray = triage(token, "funny cat videos");
  EXPECT_EQ(stray.body["mission"]["strayed"], true);
  EXPECT_EQ(stray.body["mission"]["strays"], 1);

  // 45 * 60 + 1 = 2701 seconds, one past the mission's 2700, so the mission has run out and
  // becomes resumable.
  advance(45 * 60 + 1);
  Json after = heartbeat(token);
  EXPECT_TRUE(after["mission"].is_null());
  EXPECT_EQ(after["resumableMission"]["title"], mission["title"]);
  // Resuming needs confirmed set to true and reopens the same mission id instead of making a new
  // one.
  auto resumed = post("/missions/resume", {{"confirmed", true}}, token);
  ASSERT_EQ(resumed.status, 201);
  EXPECT_EQ(resumed.body["mission"]["id"], mission["id"]);  // the same mission, reopened
  EXPECT_EQ(post("/missions/session/end", {{"reason", "switched mission"}}, token).body["ended"], true);
  EXPECT_TRUE(heartbeat(token)["mission"].is_null());
  // A mission ended by hand is not offered for resuming, unlike one that ran out.
  EXPECT_TRUE(heartbeat(token)["resumableMission"].is_null());  // ended by hand, not run out
}

TEST_F(DevServerTest, MissionsFromTheTrayAreJudgedToo) {
  std::string token = account_with_device("tray-mission@test", {});
  // A tray mission has durationSeconds (1800, thirty minutes) and no session flag, and its screen
  // text is still judged for straying.
  auto started = post("/missions", {{"description", "budget spreadsheet"}, {"durationSeconds", 1800}}, token);
  ASSERT_EQ(started.status, 201);
  EXPECT_EQ(triage(token, "budget spreadsheet for March").body["mission"]["strayed"], false);
  EXPECT_EQ(triage(token, "funny cat videos").body["mission"]["strayed"], true);
}

// A block reported by one device is a break for the account's other devices,
// for the block's remaining seconds, until it is cleared.
TEST_F(DevServerTest, AnotherDevicesBlockIsMirroredAsABreak) {
  std::string token = account_with_device("mirror@test", {});
  // pc-2 reports the blocks, and pc-1 is the other device that should see them as a break.
  ASSERT_EQ(post("/devices/claim", {{"deviceId", "pc-2"}, {"name", "Laptop"}, {"os", "Linux"}}, token).status, 200);
  auto block = [&](const Json& body) { return post("/devices/blocking", body, token, "pc-2").status; };
  auto meter_break = [&] {
    return send("GET", "/logs/meter", "", token, "pc-1").body["break"];
  };

  ASSERT_EQ(block({{"seconds", 60}, {"sourceKind", "keyword"}, {"reason", "text: 'casino'"}}), 200);
  // Right after a 60-second block pc-1 sees 60 seconds left, and after 20 more seconds it sees 40.
  EXPECT_EQ(heartbeat(token)["break"]["secondsRemaining"], 60);
  advance(20);
  EXPECT_EQ(meter_break()["secondsRemaining"], 40);
  EXPECT_TRUE(send("GET", "/logs/meter", "", token, "pc-2").body["break"].is_null())
      << "the blocking device itself is not put on a break";

  // A longer account break wins over the mirror, and the mirror over a shorter one.
  ASSERT_EQ(post("/__scenario/break", {{"email", "mirror@test"}, {"seconds", 300}, {"message", "Walk"}}).status, 200);
  EXPECT_EQ(meter_break()["message"], "Walk");
  ASSERT_EQ(post("/__scenario/break", {{"email", "mirror@test"}, {"seconds", 0}}).status, 200);
  EXPECT_EQ(meter_break()["secondsRemaining"], 40);

  // A clear from the blocking device ends the mirrored break at once.
  ASSERT_EQ(block({{"clear", true}}), 200);
  EXPECT_TRUE(meter_break().is_null());
  ASSERT_EQ(block({{"seconds", 30}, {"sourceKind", "rule"}}), 200);
  // 31 seconds passes the 30-second block, so nothing remains.
  advance(31);
  EXPECT_TRUE(heartbeat(token)["break"].is_null()) << "a block that ran out is no break";

  // An absurd length is held to a day.
  ASSERT_EQ(block({{"seconds", 1e300}, {"sourceKind", "rule"}}), 200);
  EXPECT_EQ(meter_break()["secondsRemaining"], 86400);
}

TEST_F(DevServerTest, QueuedFieldsReachOnlyTheNextReply) {
  std::string token = account_with_device("queue@test", {});
  Json fields = {{"warning", {{"tier", "high"}, {"line", "Hard stretch"}}}, {"checkinDue", true},
                 {"notifications", {{{"id", "n1"}, {"title", "Hi"}, {"body", "b"}, {"link", "#x"}}}}};
  // Limiting the entry to the heartbeat path means the /classify reply below must not take it.
  ASSERT_EQ(post("/__scenario/queue", {{"email", "queue@test"}, {"fields", fields},
                                       {"paths", {"/devices/heartbeat"}}}).status, 200);
  // A reply of another path leaves the queued entry alone.
  EXPECT_FALSE(triage(token, "hello").body.contains("warning"));
  Json next = heartbeat(token);
  EXPECT_EQ(next["warning"]["tier"], "high");
  EXPECT_EQ(next["checkinDue"], true);
  EXPECT_EQ(next["notifications"][0]["id"], "n1");
  // The queued entry is used up by one reply, so the next heartbeat falls back to a null warning
  // and a checkinDue of false.
  Json later = heartbeat(token);
  EXPECT_TRUE(later["warning"].is_null());
  EXPECT_EQ(later["checkinDue"], false);

  // An unknown field name is refused with 400 instead of being queued.
  EXPECT_EQ(post("/__scenario/queue", {{"email", "queue@test"}, {"fields", {{"nonsense", 1}}}}).status, 400);
}

TEST_F(DevServerTest, ScenarioBreakAndRequestJournal) {
  std::string token = account_with_device("journal-req@test", {});
  // A 90-second scenario break shows up in the next heartbeat along with its message.
  ASSERT_EQ(post("/__scenario/break", {{"email", "journal-req@test"}, {"seconds", 90}, {"message", "Walk"}}).status, 200);
  // The ssid "cafe" lets the journal entry be matched by its body below.
  Json hb = heartbeat(token, {{"ssid", "cafe"}});
  EXPECT_EQ(hb["break"]["message"], "Walk");

  auto requests = get("/__scenario/requests").body["requests"];
  const Json* seen = nullptr;
  // The loop keeps overwriting seen, so it ends on the last heartbeat in the journal.
  for (const auto& r : requests)
    if (r["path"] == "/devices/heartbeat") seen = &r;
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ((*seen)["method"], "POST");
  EXPECT_EQ((*seen)["headers"]["X-Device-Id"], "pc-1");
  EXPECT_EQ((*seen)["body"]["ssid"], "cafe");
  EXPECT_EQ((*seen)["status"], 200);
  // rfind(prefix, 0) returns 0 only when the path starts with the prefix. Neither the break call
  // nor this journal read may appear.
  for (const auto& r : requests)
    EXPECT_NE(r["path"].get<std::string>().rfind("/__scenario/", 0), 0u) << "scenario calls are not journalled";
}

TEST_F(DevServerTest, DataSurvivesARestartAndPasswordsAreStoredHashed) {
  // The process id in the folder name keeps concurrent test runs from sharing a database file.
  auto dir = std::filesystem::temp_directory_path() / ("okdev-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string db = (dir / "dev.sqlite").string();
  // SetUp started the service with an empty db_path. This restarts it on a file so its data can
  // outlive the next restart.
  start_server(db);
  std::string token = account_with_device("keep@test", {});
  std::string id = post("/emotions", {{"moment", "break"}, {"emotions", {"tired"}}}, token).body["id"];

  // The second start opens the same file, and the old token still works because sessions are
  // stored there too.
  start_server(db);
  EXPECT_EQ(get("/emotions", token).body["checkins"][0]["id"], id);  // the session survived too
  // Claiming pc-1 again still lists one device, so the stored claim was kept and not doubled.
  EXPECT_EQ(post("/devices/claim", {{"deviceId", "pc-1"}, {"name", "Desk"}}, token).body["devices"].size(), 1u);
  // Both the server and the client are released before the file is opened directly.
  client_.reset();
  server_.reset();

  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(handle, "SELECT salt, password_hash FROM accounts WHERE email = 'keep@test'", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  std::string salt = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  sqlite3_finalize(st);
  sqlite3_close(handle);
  // The salt is 32 characters and the hash 64, and the stored hash does not contain the password
  // text.
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find("pw-keep"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Settings are checked when written. A database from before that may hold
// settings never checked: they are checked once as it opens (completed, or
// dropped when they no longer pass), and a database once checked is read as
// it is stored.
TEST_F(DevServerTest, SettingsOfAnOlderDatabaseAreCheckedOnceAsItOpens) {
  struct Case {
    const char* name;
    int user_version;
    const char* stored;
    Json read;
  };
  // Case traces: at version 0, a minutes value of 0 fails and is dropped to {}, while a null
  // everyUseMission is completed to false. At version 1 a stored 0 is read back unchanged.
  const Case cases[] = {
      {"unchecked and no longer passing", 0, R"({"sessionMissionMinutes": 0})", Json::object()},
      {"unchecked and incomplete", 0, R"({"everyUseMission": null, "sessionMissionMinutes": 45})",
       {{"everyUseMission", false}, {"sessionMissionMinutes", 45}}},
      {"already checked", 1, R"({"sessionMissionMinutes": 0})", {{"sessionMissionMinutes", 0}}},
  };
  auto dir = std::filesystem::temp_directory_path() / ("okdev-old-" + std::to_string(getpid()));
  // Each case starts from an empty folder, a fresh database and a fresh account.
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string db = (dir / "dev.sqlite").string();
    start_server(db);
    std::string token = account_with_device("old@test", {});
    client_.reset();
    server_.reset();

    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    const std::string sql = "UPDATE accounts SET settings = '" + std::string(c.stored) +
                            "' WHERE email = 'old@test'; PRAGMA user_version = " +
                            std::to_string(c.user_version) + ";";
    ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << c.name;
    sqlite3_close(handle);

    // The restart reads the altered file. Version 0 triggers the one-time check, and version 1
    // skips it.
    start_server(db);
    Json settings = heartbeat(token)["settings"];
    // locationScoped is removed before comparing because no case's expectation includes it.
    settings.erase("locationScoped");
    EXPECT_EQ(settings, c.read) << c.name;
    client_.reset();
    server_.reset();
  }
  std::filesystem::remove_all(dir);
}

// A request whose last write fails leaves none of its earlier writes behind.
TEST_F(DevServerTest, AFailedWriteRollsBackTheWholeRequest) {
  auto dir = std::filesystem::temp_directory_path() / ("okdev-tx-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string db = (dir / "dev.sqlite").string();
  start_server(db);
  std::string token = account_with_device("tx@test", {{{"name", "Betting"}, {"blockedDomains", {"casino.example"}}}});

  // The domain report logs the infraction, then records its event id; make the second write fail.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  auto exec = [&](const char* sql) { ASSERT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
  // The trigger aborts every insert into domain_events, so the report's second write fails after
  // the first has run.
  exec("CREATE TRIGGER fail_events BEFORE INSERT ON domain_events BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  Json event = {{"eventId", "ev-tx"}, {"hostname", "casino.example"}};
  // The report gets 500, and the meter still reads 0 because the infraction write was undone with
  // it.
  EXPECT_EQ(post("/infractions/domain", event, token, "pc-1").status, 500);
  EXPECT_EQ(get("/logs/meter", token).body["count"], 0);  // the infraction went with it

  // With the trigger gone, the same eventId succeeds with replay false, so the failed attempt left
  // no record of the id.
  exec("DROP TRIGGER fail_events");
  sqlite3_close(handle);
  auto retried = post("/infractions/domain", event, token, "pc-1");
  EXPECT_EQ(retried.status, 200);
  EXPECT_EQ(retried.body["replay"], false);
  EXPECT_EQ(get("/logs/meter", token).body["count"], 1);
  // The server is released before its folder is removed.
  client_.reset();
  server_.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
