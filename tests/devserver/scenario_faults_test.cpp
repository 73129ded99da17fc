// The scenario interface's scripted faults and per-device queue entries, and
// what the request journal keeps of a request.

#include <chrono>

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

TEST_F(DevServerTest, ScriptedFaultsAnswerTheirStatusForCountRequestsAndCanBeCleared) {
  std::string token = account_with_device("fault@test", {});
  ASSERT_EQ(post("/__scenario/faults", {{"path", "/devices/heartbeat"}, {"status", 503}, {"delayMs", 0}, {"count", 2}}).status, 200);
  heartbeat(token, Json::object(), 503);
  EXPECT_EQ(get("/logs/meter", token).status, 200);  // other paths answer as ever
  heartbeat(token, Json::object(), 503);
  heartbeat(token);  // the count is spent

  ASSERT_EQ(post("/__scenario/faults", {{"path", "/classify"}, {"status", 500}, {"count", 100}}).status, 200);
  EXPECT_EQ(triage(token, "x").status, 500);
  ASSERT_EQ(send("DELETE", "/__scenario/faults", "").status, 200);
  EXPECT_EQ(triage(token, "x").status, 200);

  // A delay without a status answers for real, late.
  ASSERT_EQ(post("/__scenario/faults", {{"path", "/logs/meter"}, {"delayMs", 300}}).status, 200);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/logs/meter", token).status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));

  const Json refused[] = {
      {{"path", "/devices/heartbeat"}},                                  // neither status nor delay
      {{"path", "/devices/heartbeat"}, {"status", 200}},                 // not a failure
      {{"path", "/devices/heartbeat"}, {"status", 503}, {"count", 0}},
      {{"path", "/devices/heartbeat"}, {"delayMs", 600000}},
      {{"path", "/__scenario/faults"}, {"status", 500}},                 // would lock tests out
      {{"path", "devices/heartbeat"}, {"status", 500}},
  };
  for (const auto& body : refused) EXPECT_EQ(post("/__scenario/faults", body).status, 400) << body.dump();
}

TEST_F(DevServerTest, QueueEntriesCanBeForOneDeviceAndNameOnlyPathsThatCarryThem) {
  std::string token = account_with_device("qdev@test", {});
  ASSERT_EQ(post("/devices/claim", {{"deviceId", "pc-2"}, {"name", "Laptop"}}, token).status, 200);
  ASSERT_EQ(post("/__scenario/queue", {{"email", "qdev@test"}, {"deviceId", "pc-2"},
                                       {"paths", {"/devices/heartbeat"}}, {"fields", {{"checkinDue", true}}}}).status,
            200);
  EXPECT_EQ(heartbeat(token)["checkinDue"], false);  // pc-1's reply leaves it queued
  auto other = post("/devices/heartbeat", {{"deviceId", "pc-2"}, {"tzOffsetMinutes", 0}}, token, "pc-2");
  EXPECT_EQ(other.body["checkinDue"], true);

  auto typo = post("/__scenario/queue", {{"email", "qdev@test"}, {"paths", {"/device/heartbeat"}},
                                         {"fields", {{"checkinDue", true}}}});
  EXPECT_EQ(typo.status, 400);
}

// A scripted domain reply: the queued cover length reaches the domain reply
// it names and no other, and a failed report leaves no trace, so the agent's
// retry of the same event is taken as new rather than as a replay.
TEST_F(DevServerTest, DomainRepliesTakeAQueuedCoverLengthAndAFailedReportRecordsNothing) {
  std::string token = account_with_device("qdomain@test", {{{"name", "Betting"}, {"blockedDomains", {"casino.example"}}}});
  ASSERT_EQ(post("/__scenario/queue", {{"email", "qdomain@test"}, {"paths", {"/infractions/domain"}},
                                       {"fields", {{"cooldownSeconds", 45}}}}).status,
            200);
  EXPECT_FALSE(heartbeat(token).contains("cooldownSeconds"));
  ASSERT_EQ(post("/__scenario/faults", {{"path", "/infractions/domain"}, {"status", 503}}).status, 200);

  Json event = {{"eventId", "ev-queued"}, {"hostname", "casino.example"},
                {"observedAt", "2025-01-01T00:00:00.000000+00:00"}};
  auto failed = post("/infractions/domain", event, token, "pc-1");
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.body["error"], "injected fault");
  EXPECT_EQ(get("/logs/meter", token).body["count"], 0);

  auto retried = post("/infractions/domain", event, token, "pc-1");
  ASSERT_EQ(retried.status, 200) << retried.body.dump();
  EXPECT_EQ(retried.body["replay"], false);
  EXPECT_EQ(retried.body["cooldownSeconds"], 45);
  EXPECT_EQ(get("/logs/meter", token).body["count"], 1);
  // The queued length was used once; the service's own length follows.
  Json next = {{"eventId", "ev-next"}, {"hostname", "casino.example"}, {"observedAt", "x"}};
  EXPECT_EQ(post("/infractions/domain", next, token, "pc-1").body["cooldownSeconds"], 60);
}

TEST_F(DevServerTest, JournalKeepsNoSecretsAndShortensImages) {
  std::string token = account_with_device("secret@test", {});
  ASSERT_EQ(post("/challenges", {{"argument", "it was a news article"}, {"image_base64", std::string(5000, 'A')}},
                 token, "pc-1").status,
            200);
  post("/auth/login", {{"email", "secret@test"}, {"password", "wrong-horse"}});
  std::string journal = get("/__scenario/requests").body.dump();
  for (const std::string& secret : std::vector<std::string>{"pw-secret@test", "wrong-horse", token, std::string(100, 'A')})
    EXPECT_EQ(journal.find(secret), std::string::npos) << secret;

  Json requests = get("/__scenario/requests").body["requests"];
  const Json* challenge = nullptr;
  for (const auto& r : requests)
    if (r["path"] == "/challenges") challenge = &r;
  ASSERT_NE(challenge, nullptr);
  EXPECT_EQ((*challenge)["headers"]["Authorization"], "[redacted]");
  EXPECT_EQ((*challenge)["body"]["image_base64"], "[image, 5000 characters]");
  EXPECT_EQ((*challenge)["body"]["argument"], "it was a news article");  // the rest is kept whole
  EXPECT_EQ(requests.back()["body"]["password"], "[redacted]");
  EXPECT_EQ(requests.back()["body"]["email"], "secret@test");
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
