/*
 * Drives the client's heartbeat against a scripted service and checks what each call sends and how
 * it reacts to the reply. The fixture builds its own client from the service's base URL, and
 * last_body reads the JSON of the newest heartbeat request, so each check sees only the latest
 * call. Fake wifi and location objects are set before a heartbeat: the network name fills the ssid
 * field, and after a first reading a change of network invalidates the location. Replies set the
 * client's registration flags and what it logs, with a run of refusals logged once.
 */
#include <gtest/gtest.h>

#include "tests/support/client_fixture.h"

namespace orbitkeeper {
namespace {

class HeartbeatTest : public testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // Heartbeat requests are looked up by the exact path /devices/heartbeat, so a doubled slash in
    // the sent path would not be found.
    client = make_client(service.base_url() + "/");  // the trailing slash is dropped
  }
  // Reads only the newest heartbeat request, so earlier calls in the same test do not affect the
  // checks.
  Json last_body() { return service.requests("/devices/heartbeat").back().json(); }
};

TEST_F(HeartbeatTest, SendsIdentityHeadersAndBody) {
  service.script("/devices/heartbeat", {{200, R"({"judgingNeeded": true})"}});
  wifi->ssid = "Home";
  auto reply = client->heartbeat();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->judging_needed, true);
  auto request = service.requests("/devices/heartbeat").back();
  EXPECT_EQ(request.headers["Authorization"], "Bearer tok-1");
  EXPECT_EQ(request.headers["X-Device-Id"], client->device.device_id);
  Json body = request.json();
  EXPECT_EQ(body["deviceId"], client->device.device_id);
  EXPECT_EQ(body["os"], client->device.os);
  EXPECT_EQ(body["ssid"], "Home");
  EXPECT_EQ(body["wantsNotices"], true);
  // Only the type of the time-zone offset is checked, because its value depends on the machine
  // running the test.
  EXPECT_TRUE(body["tzOffsetMinutes"].is_number_integer());
  // With no scan loop time recorded, the age is left out rather than sent as zero or null.
  EXPECT_FALSE(body.contains("scanLoopAgeSeconds"));
  // Without a location fix the body carries the reason in place of coordinates.
  EXPECT_EQ(body["locError"], "no fix yet");

  // Setting the last scan loop 12.5 seconds before the fake clock's monotonic time makes the next
  // body report now minus that, exactly 12.5.
  client->last_scan_loop_at = clock->monotonic() - 12.5;
  client->heartbeat();
  EXPECT_DOUBLE_EQ(last_body()["scanLoopAgeSeconds"].get<double>(), 12.5);
}

TEST_F(HeartbeatTest, PositionOrTheReasonThereIsNone) {
  service.script("/devices/heartbeat", {{200, "{}"}});
  // Each case sets the fake location service and gives the expected locError. A fix 900 seconds
  // old is sent, but at 901 the age message wins even over the error text "denied". With no fix,
  // an error text is passed on as it stands. A disabled service without an error gives the
  // switched-off message, and an enabled one gives "no fix yet".
  struct Case {
    std::optional<LocationFix> fix;
    std::optional<double> age;
    std::optional<std::string> error;
    bool enabled;
    std::string loc_error;  // empty: the position is sent
  } cases[] = {
      {LocationFix{51.5, -0.12, 30}, 900, std::nullopt, true, ""},
      {LocationFix{51.5, -0.12, 30}, 901, "denied", true,
       "last fix is 901s old — past the freshness window"},
      {std::nullopt, std::nullopt, "location permission denied", true,
       "location permission denied"},
      {std::nullopt, std::nullopt, std::nullopt, false, "location is switched off for Orbitkeeper"},
      {std::nullopt, std::nullopt, std::nullopt, true, "no fix yet"},
  };
  for (const auto& c : cases) {
    location->fix = c.fix;
    location->age = c.age;
    location->error = c.error;
    location->enabled = c.enabled;
    client->heartbeat();
    Json body = last_body();
    // When a position is sent, lat, lng and accuracy appear and locError is absent; otherwise only
    // the reason appears.
    if (c.loc_error.empty()) {
      EXPECT_EQ(body["lat"], 51.5);
      EXPECT_EQ(body["lng"], -0.12);
      EXPECT_EQ(body["accuracyM"], 30);
      EXPECT_FALSE(body.contains("locError"));
    } else {
      EXPECT_EQ(body["locError"], c.loc_error);
      EXPECT_FALSE(body.contains("lat"));
    }
  }
}

TEST_F(HeartbeatTest, NetworkChangeRereadsLocationAfterTheFirst) {
  service.script("/devices/heartbeat", {{200, "{}"}});
  wifi->ssid = "Office";
  client->heartbeat();
  // The first network reading is not treated as a change, and neither is a repeat of it.
  EXPECT_TRUE(location->invalidations.empty());
  client->heartbeat();
  EXPECT_TRUE(location->invalidations.empty());
  // Losing the network counts as a change: ssid goes out as null and one invalidation is recorded
  // with "none" as the network.
  wifi->ssid.reset();
  client->heartbeat();
  EXPECT_EQ(last_body()["ssid"], nullptr);
  ASSERT_EQ(location->invalidations.size(), 1u);
  EXPECT_EQ(location->invalidations[0], "network changed to none");
  wifi->ssid = "Cafe";
  client->heartbeat();
  EXPECT_EQ(location->invalidations.back(), "network changed to Cafe");
}

TEST_F(HeartbeatTest, UnreadableNetworkKeepsTheLastOneKnown) {
  service.script("/devices/heartbeat", {{200, "{}"}});
  // Unreadable with nothing known yet, so null is all the client can send.
  wifi->readable = false;
  client->heartbeat();
  EXPECT_EQ(last_body()["ssid"], nullptr) << "nothing known yet";
  wifi->readable = true;
  wifi->ssid = "Office";
  client->heartbeat();
  EXPECT_TRUE(location->invalidations.empty()) << "the first reading is no change";

  // A probe that times out on the same network: no change, no false null.
  wifi->readable = false;
  client->heartbeat();
  EXPECT_EQ(last_body()["ssid"], "Office");
  EXPECT_TRUE(location->invalidations.empty());
  // _last_ssid keeps the last readable name, which is what the body fell back to.
  EXPECT_EQ(client->_last_ssid, "Office");

  wifi->readable = true;
  client->heartbeat();
  EXPECT_TRUE(location->invalidations.empty()) << "reading it again is no change either";
}

TEST_F(HeartbeatTest, RefusedDeviceLogsOncePerEpisode) {
  // The message for a refusal whose reply has no error text; it points to the service's settings
  // page.
  const std::string refused =
      "this PC is not registered — device limit reached. Nothing is being recorded until a "
      "device is removed at " + service.base_url() + "#settings";
  // The fourth call still succeeds, so the last scripted answer serves every further call.
  service.script("/devices/heartbeat",
                 {{409, R"({"error": "limit"})"}, {409, "not json"}, {200, "{}"}});
  EXPECT_FALSE(client->heartbeat());
  EXPECT_FALSE(client->heartbeat());
  // Both 409 replies leave the device unregistered, but only the first is logged, using the error
  // text "limit" from its JSON.
  EXPECT_TRUE(client->device_unregistered);
  EXPECT_EQ(logs.count_containing("this PC is not registered — limit."), 1);
  EXPECT_EQ(logs.count(refused), 0);  // the first reply's error text won
  EXPECT_TRUE(client->heartbeat());
  EXPECT_TRUE(client->heartbeat());
  // Two successes in a row log the recovery once and clear the flag.
  EXPECT_EQ(logs.count("this PC is registered again."), 1);
  EXPECT_FALSE(client->device_unregistered);

  // A new refusal starts a new episode; this reply is not JSON, so the fallback message with the
  // settings link is logged.
  service.script("/devices/heartbeat", {{409, "not json"}});
  client->heartbeat();
  EXPECT_EQ(logs.count(refused), 1);
}

TEST_F(HeartbeatTest, DeregisteredAndFailures) {
  // A 409 saying deregistered sets that flag and logs none of the refusal messages.
  service.script("/devices/heartbeat", {{409, R"({"deregistered": true})"}});
  EXPECT_FALSE(client->heartbeat());
  EXPECT_TRUE(client->deregistered);
  EXPECT_EQ(logs.count_containing("not registered"), 0);

  // Any other failure clears the deregistered flag again and logs the HTTP status.
  service.script("/devices/heartbeat", {{500, "{}"}});
  EXPECT_FALSE(client->heartbeat());
  EXPECT_FALSE(client->deregistered);
  EXPECT_EQ(logs.count("heartbeat failed: HTTP 500"), 1);

  // A 200 that is not JSON is also a failure, with its own log line.
  service.script("/devices/heartbeat", {{200, "<html>"}});
  EXPECT_FALSE(client->heartbeat());
  EXPECT_EQ(logs.count("heartbeat failed: reply is not JSON"), 1);
}

TEST_F(HeartbeatTest, SessionReadAfreshAndCleared) {
  EXPECT_EQ(client->token(), "tok-1");
  // Overwriting the session file with one that has no token makes the client report logged out, so
  // the session is read from disk on each check.
  write_text_file(session_path(), R"({"email": "a@b.c"})");
  EXPECT_FALSE(client->is_logged_in());
  // The second clear finds no file, and the empty log shows that this logs nothing.
  client->clear_session();
  client->clear_session();  // already gone: fine
  EXPECT_FALSE(fs::exists(session_path()));
  EXPECT_TRUE(logs.lines().empty());
}

}  // namespace
}  // namespace orbitkeeper
