// What a client sends is bounded and checked when it arrives: nesting depth,
// lengths counted in characters, and stored values that later replies read.

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

std::string nested_object(size_t depth) {
  return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::string cyrillic(size_t chars) {
  std::string out;
  for (size_t i = 0; i < chars; ++i) out += "\xD1\x8F";  // я, two bytes each
  return out;
}

TEST_F(DevServerTest, DeeplyNestedBodiesAreRefusedAndTheJournalStaysReadable) {
  std::string token = account_with_device("deep@test", {});
  auto deep = send("POST", "/classify", nested_object(300000), token, "pc-1");
  EXPECT_EQ(deep.status, 400);
  EXPECT_NE(deep.body.value("error", "").find("64"), std::string::npos) << deep.body.dump();
  // Refused before its body is read, yet journalled: the journal must still list it.
  EXPECT_EQ(send("POST", "/classify", nested_object(300000)).status, 401);
  auto journal = get("/__scenario/requests");
  ASSERT_EQ(journal.status, 200);
  EXPECT_EQ(journal.body["requests"].back()["body"], "[unparsed body, 600006 bytes]");
  // The cap is exactly 64 levels: the body object itself counts as one.
  std::string at_cap = "{\"kind\":\"text\",\"text\":\"x\",\"x\":" + std::string(63, '[') +
                       std::string(63, ']') + "}";
  EXPECT_EQ(send("POST", "/classify", at_cap, token, "pc-1").status, 200);
  std::string over = "{\"kind\":\"text\",\"x\":" + std::string(64, '[') + std::string(64, ']') + "}";
  EXPECT_EQ(send("POST", "/classify", over, token, "pc-1").status, 400);
  // Brackets inside strings are text, not nesting.
  EXPECT_EQ(triage(token, std::string(1000, '[')).status, 200);
  EXPECT_EQ(get("/health").status, 200);
}

struct LengthCase {
  const char* name;
  const char* path;
  Json body;
  int want;
};

TEST_F(DevServerTest, LengthLimitsCountCharactersNotBytes) {
  std::string token = account_with_device("len@test", {});
  const LengthCase cases[] = {
      {"screen text of 20000 Cyrillic characters", "/classify",
       {{"kind", "text"}, {"text", cyrillic(20000)}}, 200},
      {"screen text of 20001 characters", "/classify", {{"kind", "text"}, {"text", cyrillic(20001)}}, 400},
      {"note of 2000 characters", "/emotions", {{"moment", "block"}, {"note", cyrillic(2000)}}, 201},
      {"note of 2001 characters", "/emotions", {{"moment", "block"}, {"note", cyrillic(2001)}}, 400},
      {"feeling word of 40 characters", "/emotions", {{"moment", "block"}, {"emotions", {cyrillic(40)}}}, 201},
      {"feeling word of 41 characters", "/emotions", {{"moment", "block"}, {"emotions", {cyrillic(41)}}}, 400},
      {"mission description of 2001 characters", "/missions",
       {{"description", cyrillic(2001)}, {"session", true}}, 400},
      {"mission description of 2000 characters", "/missions",
       {{"description", cyrillic(2000)}, {"session", true}}, 201},
  };
  for (const auto& c : cases) EXPECT_EQ(post(c.path, c.body, token, "pc-1").status, c.want) << c.name;

  // A long device name is cut to 120 characters, never in the middle of one.
  auto claim = post("/devices/claim", {{"deviceId", "pc-2"}, {"name", cyrillic(150)}}, token);
  ASSERT_EQ(claim.status, 200);
  EXPECT_EQ(claim.body["device"]["name"], cyrillic(120));
}

struct StoredCase {
  const char* name;
  Json account;  // the scenario account body, minus the e-mail
};

// Values that used to be stored and then broke every later read of them.
TEST_F(DevServerTest, StoredValuesThatWouldBreakLaterRepliesAreRefusedWhenWritten) {
  std::string token = account_with_device("stored@test", {});
  auto rule_when = [](const Json& qualifier) {
    return Json{{"rules", {{{"name", "r"}, {"activation", {{"qualifiers", {qualifier}}}}}}}};
  };
  const StoredCase cases[] = {
      {"schedule start as a number", rule_when({{"schedule", {{"start", 5}}}})},
      {"schedule start not a time", rule_when({{"schedule", {{"start", "25:00"}}}})},
      {"schedule day out of range", rule_when({{"schedule", {{"days", {7}}}}})},
      {"place without a position", rule_when({{"location", {{"radiusM", 100}}}})},
      {"place with a text latitude", rule_when({{"location", {{"lat", "52"}, {"lng", 4}}}})},
      {"Wi-Fi names not texts", rule_when({{"wifi", {{"ssids", {1, 2}}}}})},
      {"unknown qualifier part", rule_when({{"moon", {{"phase", "full"}}}})},
      {"everyUseMission as text", {{"settings", {{"everyUseMission", "yes"}}}}},
      {"sessionMissionMinutes as text", {{"settings", {{"sessionMissionMinutes", "45"}}}}},
      {"sessionMissionMinutes of zero", {{"settings", {{"sessionMissionMinutes", 0}}}}},
      {"Every Use activation with a bad schedule",
       {{"settings", {{"everyUseMissionActivation", {{"qualifiers", {{{"schedule", {{"end", 9}}}}}}}}}}}},
      {"warning zones not a map", {{"settings", {{"warningZones", {1, 2}}}}}},
      {"a warning zone without an id", {{"settings", {{"warningZones", {{"zones", {{{"label", "x"}}}}}}}}}},
      {"an unknown setting", {{"settings", {{"everyUseMision", true}}}}},
  };
  for (const auto& c : cases) {
    Json body = c.account;
    body["email"] = "stored@test";
    EXPECT_EQ(post("/__scenario/accounts", body).status, 400) << c.name;
    // Whatever was refused, everything that reads rules and settings still answers.
    EXPECT_EQ(get("/rules", token, "pc-1").status, 200) << c.name;
    EXPECT_EQ(get("/time-limits", token, "pc-1").status, 200) << c.name;
    heartbeat(token);
  }
  // Well-formed values are kept as written.
  Json good = Json::parse(R"({"email": "stored@test",
      "settings": {"everyUseMission": true, "sessionMissionMinutes": 30},
      "rules": [{"name": "Evenings",
                 "activation": {"qualifiers": [{"schedule": {"days": [1, 2], "start": "18:00"}}]}}]})");
  ASSERT_EQ(post("/__scenario/accounts", good).status, 200);
  EXPECT_EQ(heartbeat(token)["everyUseMissionActive"], true);
  EXPECT_EQ(get("/rules", token, "pc-1").body["rules"][0]["activationSummary"], "Mon,Tue 18:00-23:59");
  EXPECT_EQ(post("/missions", {{"description", "deep work"}, {"session", true}}, token).body["mission"]["durationLabel"],
            "30 min");
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
