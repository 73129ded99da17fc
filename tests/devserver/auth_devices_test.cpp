// Login, tokens, device claims under the device limit, and heartbeats.

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

TEST_F(DevServerTest, HealthSaysItIsNotProduction) {
  auto r = get("/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["production"], false);
}

TEST_F(DevServerTest, SeededDemoAccountLogsInWithTheConfiguredPassword) {
  auto ok = post("/auth/login", {{"email", DEMO_EMAIL}, {"password", DEMO_PASSWORD}});
  ASSERT_EQ(ok.status, 200);
  EXPECT_FALSE(ok.body["token"].get<std::string>().empty());
  EXPECT_EQ(ok.body["account"]["email"], DEMO_EMAIL);
  // The seed's sample rules are there for the demo account.
  auto rules = get("/rules", ok.body["token"]);
  ASSERT_EQ(rules.status, 200);
  EXPECT_GE(rules.body["rules"].size(), 2u);

  auto wrong = post("/auth/login", {{"email", DEMO_EMAIL}, {"password", "orbit-demo-not"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_TRUE(wrong.body["error"].is_string());
  EXPECT_FALSE(wrong.body.contains("token"));
}

TEST_F(DevServerTest, MissingUnknownAndLoggedOutTokensAreRefusedWith401) {
  std::string token = login(DEMO_EMAIL, DEMO_PASSWORD);
  EXPECT_EQ(get("/rules").status, 401);
  EXPECT_EQ(get("/rules", "not-a-token").status, 401);
  EXPECT_EQ(get("/gate", token).status, 200);
  EXPECT_EQ(post("/auth/logout", Json::object(), token).status, 200);
  EXPECT_EQ(get("/gate", token).status, 401);
}

TEST_F(DevServerTest, DeviceLimitRefusesAThirdPcWithTheDeviceList) {
  make_account("two@pcs.test", {{"deviceLimit", 2}});
  std::string token = login("two@pcs.test", "pw-two@pcs.test");
  auto claim = [&](const std::string& id) {
    return post("/devices/claim", {{"deviceId", id}, {"name", "PC " + id}, {"os", "Linux"}}, token);
  };
  EXPECT_EQ(claim("a").status, 200);
  EXPECT_EQ(claim("b").status, 200);
  auto refused = claim("c");
  ASSERT_EQ(refused.status, 409);
  EXPECT_FALSE(refused.body["error"].get<std::string>().empty());
  ASSERT_EQ(refused.body["devices"].size(), 2u);
  EXPECT_EQ(refused.body["devices"][0]["deviceId"], "a");
  EXPECT_EQ(refused.body["devices"][1]["name"], "PC b");
  // A PC already on the account may claim again (a new login) while the account is full.
  EXPECT_EQ(claim("a").status, 200);
  // Removing a PC makes room.
  ASSERT_EQ(post("/__scenario/devices/remove", {{"email", "two@pcs.test"}, {"deviceId", "b"}}).status, 200);
  EXPECT_EQ(claim("c").status, 200);
}

TEST_F(DevServerTest, HeartbeatOfUnclaimedAndRemovedDevicesIs409) {
  std::string token = account_with_device("hb@test", {});
  auto unclaimed = post("/devices/heartbeat", {{"deviceId", "stranger"}, {"tzOffsetMinutes", 0}},
                        token, "stranger");
  EXPECT_EQ(unclaimed.status, 409);
  EXPECT_NE(unclaimed.body.value("deregistered", false), true);
  EXPECT_TRUE(unclaimed.body["error"].is_string());

  Json reply = heartbeat(token);
  for (const char* key : {"mission", "settings", "judgingNeeded", "break", "meter", "notifications"})
    EXPECT_TRUE(reply.contains(key)) << key;
  EXPECT_TRUE(reply["break"].is_null());

  ASSERT_EQ(post("/__scenario/devices/remove", {{"email", "hb@test"}, {"deviceId", "pc-1"}}).status, 200);
  Json removed = heartbeat(token, Json::object(), 409);
  EXPECT_EQ(removed["deregistered"], true);
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
