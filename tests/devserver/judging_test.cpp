// Text triage, vision permits, the infraction meter and forced breaks, time
// budgets, blocked-domain events and rule activation.

#include <ctime>

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

// Drives the dev server's judging paths end to end through the DevServerTest fixture: each test
// makes an account with a device and rules, sends triage or /classify requests, and checks fields
// of the JSON reply. Word rules match whole words in any case. Vision rules answer a keyword hit
// with a single-use permit that a later /classify must carry. Hits feed an infraction meter whose
// threshold starts a timed break. The fixture's advance moves the server's clock forward, so meter
// windows, breaks and daily budgets run out without waiting. The last test checks that rule
// activation follows the heartbeat's schedule, Wi-Fi and place context.
const Json WORD_RULE = {{"name", "Gambling"}, {"keywords", {"casino"}}, {"onHit", "word"},
                        {"activity", "gambling"}};
// The verdict set on this rule is the one /classify is expected to return for its picture, so a
// hit here ends as AI_DETECT.
const Json VISION_RULE = {{"name", "Adult"}, {"keywords", {"nsfw"}}, {"onHit", "vision"},
                          {"visualVerdict", "AI_DETECT"}};
// A CLEAN verdict lets the picture stage clear a keyword hit, which the second half of the permit
// test relies on.
const Json LENIENT_VISION_RULE = {{"name", "Swimwear"}, {"keywords", {"beach"}}, {"onHit", "vision"},
                                  {"visualVerdict", "CLEAN"}};

// Builds a /classify image request for the Adult rule. A null permit leaves the visionPermit key
// out entirely, so the server sees a missing permit rather than a null one.
Json vision_body(const Json& permit) {
  // The image string is a fixed short payload. The keyword and rule name match VISION_RULE, so
  // only the permit decides the outcome.
  Json body = {{"image_base64", "/9j/4AAQSkZJRgABAQ=="}, {"app", "browser"}, {"windowTitle", "t"},
               {"site", ""}, {"keyword", "nsfw"}, {"rule", "Adult"}, {"keywordContext", nullptr},
               {"text", "nsfw"}};
  if (!permit.is_null()) body["visionPermit"] = permit;
  return body;
}

TEST_F(DevServerTest, WordRuleHitIsJudgedByTheWordAndCleanTextByTheModel) {
  std::string token = account_with_device("word@test", {WORD_RULE});
  // The third argument is the keyword the client reports. The text has it in capitals while the
  // rule has 'casino', so matching must ignore case.
  auto hit = triage(token, "Welcome to the CASINO tonight", "casino");
  ASSERT_EQ(hit.status, 200);
  EXPECT_EQ(hit.body["status"], "WORD_DETECT");
  EXPECT_EQ(hit.body["via"], "word");
  EXPECT_EQ(hit.body["rule"], "Gambling");
  EXPECT_EQ(hit.body["activity"], "gambling");
  EXPECT_FALSE(hit.body["id"].get<std::string>().empty());
  EXPECT_FALSE(hit.body.contains("model"));  // no model made this judgement

  // The text alone is searched too, as a whole word only.
  EXPECT_EQ(triage(token, "casino night").body["status"], "WORD_DETECT");
  // Both words only contain the keyword inside a longer word, so neither is a hit. The text goes
  // to the model, whose name and vocabulary epoch come back with the CLEAN verdict.
  auto clean = triage(token, "casinos and casinoland are other words");
  EXPECT_EQ(clean.body["status"], "CLEAN");
  EXPECT_FALSE(clean.body["model"].get<std::string>().empty());
  EXPECT_FALSE(clean.body["textVocabEpoch"].get<std::string>().empty());
}

TEST_F(DevServerTest, VisionPermitIsIssuedForOneImageAndRefusedOnReuse) {
  std::string token = account_with_device("vision@test", {VISION_RULE, LENIENT_VISION_RULE});
  // For a vision rule, a keyword hit gives no verdict yet. The reply asks for a picture and
  // carries a permit for exactly one image.
  auto ask = triage(token, "some nsfw text", "nsfw");
  ASSERT_EQ(ask.status, 200);
  EXPECT_EQ(ask.body["needsVision"], true);
  std::string permit = ask.body["visionPermit"];
  EXPECT_FALSE(permit.empty());
  EXPECT_FALSE(ask.body.contains("model"));  // asking for a picture teaches no clean lines

  // A missing permit and one the server never issued are both 400. 409 is kept for an issued
  // permit that has already been spent, as the reuse below shows.
  EXPECT_EQ(post("/classify", vision_body(nullptr), token, "pc-1").status, 400);
  EXPECT_EQ(post("/classify", vision_body("vp_made_up"), token, "pc-1").status, 400);

  auto verdict = post("/classify", vision_body(permit), token, "pc-1");
  ASSERT_EQ(verdict.status, 200);
  EXPECT_EQ(verdict.body["status"], "AI_DETECT");
  EXPECT_NE(verdict.body["via"], "word");
  EXPECT_EQ(verdict.body["rule"], "Adult");
  EXPECT_FALSE(verdict.body["model"].get<std::string>().empty());
  // The vision verdict counts as an infraction, and it is this account's first, so the meter reads
  // 1.
  EXPECT_EQ(verdict.body["meter"]["count"], 1);

  // Presenting the same permit a second time is refused with 409 and an error text, because each
  // permit covers one image only.
  auto reused = post("/classify", vision_body(permit), token, "pc-1");
  EXPECT_EQ(reused.status, 409);
  EXPECT_TRUE(reused.body["error"].is_string());

  // A rule whose picture is fine clears the hit, and says which model did.
  std::string lenient = triage(token, "beach day", "beach").body["visionPermit"];
  // The 'beach' keyword belongs to the lenient rule, so this permit is judged against that rule's
  // CLEAN verdict.
  auto cleared = post("/classify", vision_body(lenient), token, "pc-1");
  EXPECT_EQ(cleared.body["status"], "CLEAN");
  EXPECT_FALSE(cleared.body["model"].get<std::string>().empty());
}

// A permit is bound to the account that asked for it. The other account gets 400, and that refusal
// does not spend the permit, since the owner's later use still returns 200.
TEST_F(DevServerTest, PermitOfAnotherAccountIsRefused) {
  std::string mine = account_with_device("permit-a@test", {VISION_RULE});
  std::string theirs = account_with_device("permit-b@test", {VISION_RULE});
  std::string permit = triage(mine, "nsfw", "nsfw").body["visionPermit"];
  EXPECT_EQ(post("/classify", vision_body(permit), theirs, "pc-1").status, 400);
  EXPECT_EQ(post("/classify", vision_body(permit), mine, "pc-1").status, 200);
}

// With unchanged rules, two requests see the same epoch. Replacing the rule list through
// /__scenario/rules must give a new one, so clients know their cached vocabulary is stale.
TEST_F(DevServerTest, VocabularyEpochChangesWhenTheRulesChange) {
  std::string token = account_with_device("epoch@test", {WORD_RULE});
  std::string before = triage(token, "hello").body["textVocabEpoch"];
  EXPECT_EQ(triage(token, "hello again").body["textVocabEpoch"], before);
  ASSERT_EQ(post("/__scenario/rules", {{"email", "epoch@test"}, {"rules", {WORD_RULE, VISION_RULE}}}).status, 200);
  std::string after = triage(token, "hello").body["textVocabEpoch"];
  EXPECT_NE(after, before);
}

// With threshold 3, window 600 s and break 300 s: hit 1 gives count 1 and no warning; hit 2
// reaches threshold − 1 and warns; hit 3 reaches the threshold and starts a 300 s break.
TEST_F(DevServerTest, MeterWarnsOneBeforeTheThresholdThenStartsABreakThatRunsOut) {
  std::string token = account_with_device(
      "meter@test", {WORD_RULE}, {{"threshold", 3}, {"windowSeconds", 600}, {"breakSeconds", 300}});
  auto first = triage(token, "casino");
  EXPECT_EQ(first.body["meter"]["count"], 1);
  EXPECT_EQ(first.body["meter"]["warn"], false);
  EXPECT_TRUE(first.body["break"].is_null());
  auto second = triage(token, "casino");
  EXPECT_EQ(second.body["meter"]["warn"], true);
  auto third = triage(token, "casino");
  ASSERT_TRUE(third.body["break"].is_object()) << third.body.dump();
  // The 1 s tolerance absorbs rounding in how the remaining time is reported.
  EXPECT_NEAR(third.body["break"]["secondsRemaining"].get<double>(), 300, 1);
  EXPECT_FALSE(third.body["break"]["message"].get<std::string>().empty());

  // Every device of the account learns of the break from its heartbeat and the break poll.
  advance(100);
  // After 100 of the 300 seconds have passed, both the heartbeat and the /logs/meter poll report
  // about 200 seconds left.
  EXPECT_NEAR(heartbeat(token)["break"]["secondsRemaining"].get<double>(), 200, 1);
  auto poll = get("/logs/meter", token, "pc-1");
  EXPECT_NEAR(poll.body["break"]["secondsRemaining"].get<double>(), 200, 1);
  EXPECT_EQ(poll.body["threshold"], 3);

  // 100 + 201 = 301 s is just past the 300 s break, so the break has ended without landing on the
  // exact boundary.
  advance(201);
  Json after = heartbeat(token);
  EXPECT_TRUE(after["break"].is_null());
  EXPECT_EQ(after["meter"]["count"], 0);  // a served break starts the count afresh
}

// The first hit is at 0 s and the second at 500 s, so both are in the window and the count is 2.
// At 601 s the first hit is 601 s old, past the 600 s window, so only one remains.
TEST_F(DevServerTest, MeterForgetsInfractionsOutsideItsWindow) {
  std::string token = account_with_device("window@test", {WORD_RULE},
                                          {{"threshold", 3}, {"windowSeconds", 600}});
  triage(token, "casino");
  advance(500);
  EXPECT_EQ(triage(token, "casino").body["meter"]["count"], 2);
  advance(101);
  EXPECT_EQ(get("/logs/meter", token).body["count"], 1);
}

TEST_F(DevServerTest, TimeBudgetRunsLowWithMarkersAndThenRunsOut) {
  Json games = {{"name", "Games"}, {"activity", "playing"},
                {"timeLimit", {{"dailyMinutes", 6}, {"apps", {"steam"}}}}};
  std::string token = account_with_device("budget@test", {games});
  auto scan = [&](const std::string& app) { return triage(token, "lobby", nullptr, app); };
  // The first scan only starts the clock. The next steam scan, 3600 s later, is billed just the
  // capped 60 s.
  EXPECT_TRUE(scan("steam").body["limitWarning"].is_null());
  // Gaps are billed at most 60 s, so six minute-long steps spend the six minutes.
  advance(3600); scan("steam");                                             // 60 s
  advance(50); EXPECT_TRUE(scan("editor").body["limitWarning"].is_null());  // another app: not billed
  advance(60); scan("steam");                                               // 120 s
  // Six daily minutes is 360 s. After 180 s are spent, 180 s are left, which is under the 300 s
  // marker, so the warning names that marker and 3 minutes.
  advance(60); auto low = scan("steam");                                    // 180 s: 180 left
  ASSERT_TRUE(low.body["limitWarning"].is_object()) << low.body.dump();
  EXPECT_EQ(low.body["limitWarning"]["rule"], "Games");
  EXPECT_EQ(low.body["limitWarning"]["thresholdSeconds"], 300);
  EXPECT_EQ(low.body["limitWarning"]["minutesLeft"], 3);
  advance(60); scan("steam");                                               // 240 s
  // A still report counts like a scan.
  advance(60);
  auto still = post("/logs", {{"status", "CLEAN"}, {"detail", "still — screen unchanged"}, {"app", "steam"},
                              {"windowTitle", "t"}, {"site", ""}, {"still", true}}, token, "pc-1");
  ASSERT_EQ(still.status, 200);                                             // 300 s: 60 left
  // After 300 s are spent, 60 s are left. The warning has moved to the 60 s marker and one minute.
  EXPECT_EQ(still.body["limitWarning"]["thresholdSeconds"], 60);
  EXPECT_EQ(still.body["limitWarning"]["minutesLeft"], 1);
  advance(60);
  auto spent = scan("steam");                                               // 360 s
  // At 360 s the budget is gone, so the scan is answered TIME_LIMIT, with the rule name and
  // activity taken from the Games rule.
  EXPECT_EQ(spent.body["status"], "TIME_LIMIT");
  EXPECT_EQ(spent.body["rule"], "Games");
  EXPECT_EQ(spent.body["activity"], "playing");
  auto limits = get("/time-limits", token, "pc-1");
  // 360 equals the six daily minutes, billed in six 60 s steps.
  EXPECT_EQ(limits.body["limits"][0]["spentSeconds"], 360);
  EXPECT_EQ(limits.body["limits"][0]["activeNow"], true);
  // Budgets are not infractions.
  EXPECT_EQ(spent.body["meter"]["count"], 0);
}

TEST_F(DevServerTest, DomainEventCountsOnceAndItsRepeatIsAReplay) {
  Json rule = {{"name", "Betting"}, {"blockedDomains", {"casino.example"}}};
  std::string token = account_with_device("domain@test", {rule});
  auto rules = get("/rules", token, "pc-1").body["rules"];
  EXPECT_EQ(rules[0]["effectiveBlockedDomains"], Json({"casino.example", "www.casino.example"}));
  EXPECT_EQ(rules[0]["activeNow"], true);

  // The hostname is written in mixed case with a trailing dot, yet it matches the rule's domain,
  // so hostnames are normalised before matching.
  Json event = {{"eventId", "3f1c-event"}, {"hostname", "WWW.Casino.Example."},
                {"observedAt", "2025-01-01T00:00:00.000000+00:00"}};
  auto first = post("/infractions/domain", event, token, "pc-1");
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["replay"], false);
  EXPECT_EQ(first.body["status"], "DOMAIN_DETECT");
  EXPECT_EQ(first.body["rule"], "Betting");
  EXPECT_EQ(first.body["cooldownSeconds"], 30);
  // Resending the same eventId is a replay: it returns the first event's id, and the meter count
  // stays at 1.
  auto again = post("/infractions/domain", event, token, "pc-1");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["replay"], true);
  EXPECT_EQ(again.body["id"], first.body["id"]);
  EXPECT_EQ(get("/logs/meter", token).body["count"], 1);

  // A new event naming a host outside every rule's domain list is refused with 409.
  Json other = {{"eventId", "other"}, {"hostname", "example.org"}, {"observedAt", "x"}};
  EXPECT_EQ(post("/infractions/domain", other, token, "pc-1").status, 409);
}

// Rule activation from the heartbeat's context, one case per qualifier kind.
struct ActivationCase {
  // Labels the case in failure messages and serves as the rule's name.
  const char* name;
  // The single qualifier put in the rule's activation list.
  Json qualifier;
  // Extra heartbeat fields that supply the context the qualifier is judged against. An empty
  // object sends none.
  Json heartbeat;
  // The activeNow value the service is expected to report for the rule.
  bool active;
};

// Formats a Unix time as UTC "HH:MM". For example, 13 × 3600 + 5 × 60 gives "13:05". The 8-byte
// buffer holds the five characters and the terminator.
std::string hhmm(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

TEST_F(DevServerTest, RulesActivateBySchedulesNetworksAndPlaces) {
  // Schedule windows are built around the server's clock rather than the host's, because the
  // fixture can move the server's clock.
  double now = get("/__scenario/clock").body["now"];
  auto t = static_cast<std::time_t>(now);
  // 52.0, 4.0 and a point about 199 m (and 201 m) north of it.
  const double per_m = 1.0 / 111195.0;
  auto schedule = [](std::time_t from, std::time_t to) {
    return Json::object({{"schedule", Json::object({{"start", hhmm(from)}, {"end", hhmm(to)}})}});
  };
  const Json wifi = Json::object({{"wifi", Json::object({{"ssids", Json::array({"home net"})}})}});
  const Json place = Json::object({{"location", Json::object({{"lat", 52.0}, {"lng", 4.0}})}});
  // Builds a heartbeat position at the place's longitude, so only latitude sets the distance.
  auto at = [](double lat) { return Json::object({{"lat", lat}, {"lng", 4.0}}); };
  const Json none = Json::object();
  // In the zone case, the window is centred five hours after UTC now, and a device at +300 minutes
  // is five hours ahead. For example, at 10:00 UTC the window is 14:30–15:30 and the device's
  // local time is 15:00.
  const ActivationCase cases[] = {
      {"window around now", schedule(t - 3600, t + 3600), none, true},
      {"window later today", schedule(t + 7200, t + 10800), none, false},
      {"window around now in the device's zone", schedule(t + 5 * 3600 - 1800, t + 5 * 3600 + 1800),
       Json::object({{"tzOffsetMinutes", 300}}), true},
      {"listed network, other case and blanks", wifi, Json::object({{"ssid", "  Home Net "}}), true},
      {"not on Wi-Fi", wifi, Json::object({{"ssid", nullptr}}), false},
      {"199 m from the place", place, at(52.0 + 199 * per_m), true},
      {"201 m from the place", place, at(52.0 + 201 * per_m), false},
      {"no position reported", place, none, false},
  };
  // Each case uses its own account, so one case's heartbeat context cannot affect another case's
  // rule.
  int n = 0;
  for (const auto& c : cases) {
    std::string email = "act" + std::to_string(n++) + "@test";
    Json rule = {{"name", c.name}, {"keywords", {"casino"}}, {"onHit", "word"},
                 {"activation", {{"qualifiers", {c.qualifier}}}}};
    std::string token = account_with_device(email, {rule});
    // The heartbeat must come before /rules is read, because activation is judged from the context
    // it reports.
    heartbeat(token, c.heartbeat);
    auto rules = get("/rules", token, "pc-1");
    EXPECT_EQ(rules.body["rules"][0]["activeNow"], c.active) << c.name;
    // An inactive rule's keywords neither reach the agent nor hit.
    EXPECT_EQ(get("/blocklist", token, "pc-1").body["keywords"].size(), c.active ? 1u : 0u) << c.name;
    // Only an active rule word-hits; with the rule inactive, the same text comes back CLEAN.
    EXPECT_EQ(triage(token, "casino").body["status"], c.active ? "WORD_DETECT" : "CLEAN") << c.name;
  }
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
