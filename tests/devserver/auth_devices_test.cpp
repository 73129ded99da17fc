// Login, tokens, device claims under the device limit, and heartbeats.

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

// The fixture's SetUp has already started the service. This expects a 200 whose body carries
// production as false.
TEST_F(DevServerTest, HealthSaysItIsNotProduction) {
  auto r = get("/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["production"], false);
}

// The fixture gives the service DEMO_PASSWORD as its demo password, so the seeded demo account
// accepts exactly that text.
TEST_F(DevServerTest, SeededDemoAccountLogsInWithTheConfiguredPassword) {
  auto ok = post("/auth/login", {{"email", DEMO_EMAIL}, {"password", DEMO_PASSWORD}});
  ASSERT_EQ(ok.status, 200);
  // A successful login returns a non-empty token, which later calls send as the Bearer header.
  EXPECT_FALSE(ok.body["token"].get<std::string>().empty());
  EXPECT_EQ(ok.body["account"]["email"], DEMO_EMAIL);
  // The seed's sample rules are there for the demo account.
  auto rules = get("/rules", ok.body["token"]);
  ASSERT_EQ(rules.status, 200);
  // The seeded demo account's rules are only checked here. Scenario accounts are made with just
  // the rules a test names.
  EXPECT_GE(rules.body["rules"].size(), 2u);

  // The wrong password starts the same way as a real-looking one but is not the configured one, so
  // it must be refused.
  auto wrong = post("/auth/login", {{"email", DEMO_EMAIL}, {"password", "orbit-demo-not"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_TRUE(wrong.body["error"].is_string());
  // A refused login has an error text and no token key at all, not an empty token.
  EXPECT_FALSE(wrong.body.contains("token"));
}

// All three cases reach an authenticated route and get 401: no header, a made-up token, and a
// token after logout.
TEST_F(DevServerTest, MissingUnknownAndLoggedOutTokensAreRefusedWith401) {
  std::string token = login(DEMO_EMAIL, DEMO_PASSWORD);
  EXPECT_EQ(get("/rules").status, 401);
  EXPECT_EQ(get("/rules", "not-a-token").status, 401);
  // The gate answers 200 with the live token first, so the 401 after logout comes from the logout
  // itself.
  EXPECT_EQ(get("/gate", token).status, 200);
  EXPECT_EQ(post("/auth/logout", Json::object(), token).status, 200);
  EXPECT_EQ(get("/gate", token).status, 401);
}

TEST_F(DevServerTest, DeviceLimitRefusesAThirdPcWithTheDeviceList) {
  make_account("two@pcs.test", {{"deviceLimit", 2}});
  std::string token = login("two@pcs.test", "pw-two@pcs.test");
  // Each claim names the device "PC " plus its id, so the refusal can be checked against "PC b".
  auto claim = [&](const std::string& id) {
    return post("/devices/claim", {{"deviceId", id}, {"name", "PC " + id}, {"os", "Linux"}}, token);
  };
  EXPECT_EQ(claim("a").status, 200);
  EXPECT_EQ(claim("b").status, 200);
  // With a limit of 2 and devices a and b held, c gets 409 with the current devices listed in
  // claim order, a then b.
  auto refused = claim("c");
  ASSERT_EQ(refused.status, 409);
  EXPECT_FALSE(refused.body["error"].get<std::string>().empty());
  ASSERT_EQ(refused.body["devices"].size(), 2u);
  EXPECT_EQ(refused.body["devices"][0]["deviceId"], "a");
  EXPECT_EQ(refused.body["devices"][1]["name"], "PC b");
  // The login page shows each device's name, system, and whether it is
  // online or when it was last seen.
  EXPECT_EQ(refused.body["devices"][0]["os"], "Linux");
  // A device that was claimed but never sent a heartbeat is offline and has a null lastSeen.
  EXPECT_EQ(refused.body["devices"][0]["online"], false);
  EXPECT_TRUE(refused.body["devices"][0]["lastSeen"].is_null());
  // A PC already on the account may claim again (a new login) while the account is full.
  EXPECT_EQ(claim("a").status, 200);
  // Removing a PC makes room.
  ASSERT_EQ(post("/__scenario/devices/remove", {{"email", "two@pcs.test"}, {"deviceId", "b"}}).status, 200);
  // Once b is removed the account holds only a, so c fits under the limit of 2.
  EXPECT_EQ(claim("c").status, 200);
}

TEST_F(DevServerTest, RefusedClaimShowsWhichDevicesAreOnlineAndWhenOthersWereLastSeen) {
  // With a limit of 1 and pc-1 claimed, every pc-2 claim is refused, and only the refusal's device
  // list is read.
  make_account("one@pc.test", {{"deviceLimit", 1}});
  std::string token = login("one@pc.test", "pw-one@pc.test");
  ASSERT_EQ(post("/devices/claim", {{"deviceId", "pc-1"}, {"name", "Desk"}, {"os", "Linux"}}, token).status,
            200);
  // The heartbeat marks pc-1 as seen at the scenario clock's current time.
  heartbeat(token);
  // Each call makes a claim that is refused, so the account keeps only pc-1 and the list can be
  // read again later.
  auto listed = [&] {
    auto r = post("/devices/claim", {{"deviceId", "pc-2"}, {"name", "New"}, {"os", "Linux"}}, token);
    return r.body["devices"];
  };
  Json devices = listed();
  ASSERT_EQ(devices.size(), 1u) << devices.dump();
  EXPECT_EQ(devices[0]["online"], true);
  const std::string seen = devices[0]["lastSeen"].get<std::string>();
  // The length of 20 with '-' at index 4 and 'T' at index 10 matches the shape
  // YYYY-MM-DDTHH:MM:SSZ.
  EXPECT_EQ(seen.size(), 20u) << seen;
  EXPECT_EQ(seen[4], '-');
  EXPECT_EQ(seen[10], 'T');
  // Advancing the scenario clock 91 seconds puts the last heartbeat outside the window in which a
  // device counts as online.
  advance(91);
  devices = listed();
  EXPECT_EQ(devices[0]["online"], false);
  // Refused claims do not touch lastSeen, so it still holds the heartbeat's time.
  EXPECT_EQ(devices[0]["lastSeen"], seen);
}

TEST_F(DevServerTest, HeartbeatOfUnclaimedAndRemovedDevicesIs409) {
  // account_with_device claims only pc-1, so "stranger" is a device the account never had.
  std::string token = account_with_device("hb@test", {});
  auto unclaimed = post("/devices/heartbeat", {{"deviceId", "stranger"}, {"tzOffsetMinutes", 0}},
                        token, "stranger");
  EXPECT_EQ(unclaimed.status, 409);
  // value() defaults to false, so this passes whether the flag is absent or false. An unclaimed
  // device must not look removed.
  EXPECT_NE(unclaimed.body.value("deregistered", false), true);
  EXPECT_TRUE(unclaimed.body["error"].is_string());

  Json reply = heartbeat(token);
  // A normal reply carries every one of these keys, even when its value is null.
  for (const char* key : {"mission", "settings", "judgingNeeded", "break", "meter", "notifications"})
    EXPECT_TRUE(reply.contains(key)) << key;
  EXPECT_TRUE(reply["break"].is_null());

  ASSERT_EQ(post("/__scenario/devices/remove", {{"email", "hb@test"}, {"deviceId", "pc-1"}}).status, 200);
  // Passing want as 409 makes the helper expect a refusal. A removed device is told deregistered
  // so it can tell removal apart from never being claimed.
  Json removed = heartbeat(token, Json::object(), 409);
  EXPECT_EQ(removed["deregistered"], true);
}

TEST_F(DevServerTest, ReportsFromUnclaimedAndRemovedDevicesAre409LikeHeartbeats) {
  std::string token = account_with_device("reports@test", {{{"name", "Betting"}, {"blockedDomains", {"casino.example"}}}});
  // "gone" is claimed and then removed. It plays the removed device, while "stranger" plays the
  // one never claimed.
  ASSERT_EQ(post("/devices/claim", {{"deviceId", "gone"}, {"name", "Old PC"}}, token).status, 200);
  ASSERT_EQ(post("/__scenario/devices/remove", {{"email", "reports@test"}, {"deviceId", "gone"}}).status, 200);
  const struct {
    const char* path;
    Json body;
  } reports[] = {
      {"/logs", {{"status", "CLEAN"}, {"detail", "still — screen unchanged"}, {"app", "editor"}, {"still", true}}},
      {"/devices/blocking", {{"seconds", 30}, {"sourceKind", "keyword"}}},
      {"/infractions/domain", {{"eventId", "ev-1"}, {"hostname", "casino.example"}}},
  };
  // Each report route is checked three ways: the stranger gets 409 with deregistered false, gone
  // gets 409 with deregistered true, and pc-1 gets 200.
  for (const auto& r : reports) {
    auto stranger = post(r.path, r.body, token, "stranger");
    EXPECT_EQ(stranger.status, 409) << r.path;
    EXPECT_EQ(stranger.body["deregistered"], false) << r.path;
    auto removed = post(r.path, r.body, token, "gone");
    EXPECT_EQ(removed.status, 409) << r.path;
    EXPECT_EQ(removed.body["deregistered"], true) << r.path;
    EXPECT_EQ(post(r.path, r.body, token, "pc-1").status, 200) << r.path;
  }
  // Only pc-1's domain report counted.
  EXPECT_EQ(get("/logs/meter", token).body["count"], 1);
}

TEST_F(DevServerTest, DashboardAsksForTheAccountsLogin) {
  std::string token = account_with_device("dash@test", {});
  ASSERT_EQ(post("/logs", {{"app", "editor"}, {"windowTitle", "Private <diary>"}, {"still", true}}, token, "pc-1").status,
            200);
  // A failed connection becomes status 0 with an empty body, so the checks fail instead of reading
  // a null result.
  auto page = [&](httplib::Result r) { return r ? std::make_pair(r->status, r->body) : std::make_pair(0, std::string()); };
  // Without a login nobody's rows are shown, whatever the address names.
  for (const std::string path : {"/app", "/app?email=dash@test", "/app/logs"}) {
    auto [status, body] = page(client_->Get(path));
    EXPECT_EQ(status, 200) << path;
    EXPECT_NE(body.find("<form method=\"post\""), std::string::npos) << path;
    EXPECT_EQ(body.find("Recent log rows"), std::string::npos) << path;
    EXPECT_EQ(body.find("dash@test"), std::string::npos) << path;
  }
  // The form's post with the right password shows that account, escaped.
  auto [ok, shown] = page(client_->Post("/app", "email=dash%40test&password=pw-dash%40test",
                                        "application/x-www-form-urlencoded"));
  EXPECT_EQ(ok, 200);
  EXPECT_NE(shown.find("Account: <b>dash@test</b>"), std::string::npos);
  EXPECT_NE(shown.find("Recent log rows"), std::string::npos);
  // A password in the address is not read, with or without the form's e-mail.
  for (const auto& [path, form] :
       {std::pair<std::string, std::string>{"/app?password=pw-dash%40test", "email=dash%40test"},
        {"/app?email=dash%40test&password=pw-dash%40test", ""}}) {
    auto [status, body] = page(client_->Post(path, form, "application/x-www-form-urlencoded"));
    EXPECT_EQ(status, 401) << path;
    EXPECT_EQ(body.find("Recent log rows"), std::string::npos) << path;
  }
  // A wrong password gets the form again, the e-mail kept and escaped.
  auto [refused, form] = page(client_->Post("/app", "email=%22%3E%3Cscript%3E&password=nope",
                                            "application/x-www-form-urlencoded"));
  EXPECT_EQ(refused, 401);
  EXPECT_EQ(form.find("<script>"), std::string::npos);
  EXPECT_NE(form.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
  // The account's bearer token also opens it.
  auto [bearer, with_token] = page(client_->Get("/app", {{"Authorization", "Bearer " + token}}));
  EXPECT_EQ(bearer, 200);
  EXPECT_NE(with_token.find("Account: <b>dash@test</b>"), std::string::npos);
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
