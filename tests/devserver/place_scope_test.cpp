// Place-scoped settings as the service works them out for each device: the
// locationScoped flag, and Every Use and rules judged by the asking device's
// own last position.

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

// Checks how settings scoped by place are worked out per device, through a fixture subclass that
// makes an account with two claimed PCs and sends heartbeats at a chosen latitude. The first test
// feeds warning-zone settings in and reads the locationScoped flag from a heartbeat reply. The
// second gives the Every Use mission and a rule the same place qualifier. It then checks that
// heartbeat replies, /rules and /blocklist each follow the position last reported by the asking
// device, not by whichever device spoke last.
const Json PLACE = {{"location", {{"lat", 52.0}, {"lng", 4.0}}}};
// A qualifier scoped by time only, used as a zone with no place part.
const Json EVENINGS = {{"schedule", {{"start", "18:00"}, {"end", "23:00"}}}};

// Builds a warning zone with a fixed id and label around one qualifier. A null archived_at means
// the zone is live.
Json zone(const Json& qualifier, const Json& archived_at = nullptr) {
  return {{"id", "z1"}, {"label", "Home"}, {"archivedAt", archived_at},
          {"activation", {{"qualifiers", {qualifier}}}}};
}

class PlaceScopeTest : public DevServerTest {
 protected:
  /// A new account with these settings and rules, logged in, with pc-1 and pc-2 claimed.
  std::string account(const std::string& email, const Json& settings,
                      const std::vector<Json>& rules = {}) {
    // Settings and rules are set when the account is created, so no separate update call is
    // needed.
    make_account(email, {{"settings", settings}, {"rules", Json(rules)}});
    std::string token = login(email, "pw-" + email);
    // Both devices are claimed so each can send heartbeats under its own id.
    for (const char* device : {"pc-1", "pc-2"}) {
      auto claim = post("/devices/claim", {{"deviceId", device}, {"name", device}, {"os", "Linux"}}, token);
      EXPECT_EQ(claim.status, 200) << claim.body.dump();
    }
    return token;
  }
  // Sends a heartbeat with no Wi-Fi, a zero UTC offset, longitude 4.0 and 20 m accuracy, so only
  // latitude varies. 52.0 is at PLACE and 53.0 is about 111 km north of it.
  Json beat(const std::string& token, const std::string& device, double lat) {
    Json body = {{"deviceId", device}, {"os", "Linux"}, {"ssid", nullptr}, {"tzOffsetMinutes", 0},
                 {"wantsNotices", true}, {"lat", lat}, {"lng", 4.0}, {"accuracyM", 20}};
    auto r = post("/devices/heartbeat", body, token, device);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  }
};

// From the cases, the account is location-scoped only when the feature is enabled and at least one
// live zone has a location qualifier. An archived zone is skipped rather than ruling the account
// out.
TEST_F(PlaceScopeTest, DeclaredZonesScopedByPlaceMakeTheAccountLocationScoped) {
  struct Case {
    const char* name;
    Json warning_zones;
    bool scoped;
  } cases[] = {
      {"a live place zone", {{"enabled", true}, {"zones", {zone(PLACE)}}}, true},
      {"the feature switched off", {{"enabled", false}, {"zones", {zone(PLACE)}}}, false},
      {"the place zone archived", {{"enabled", true}, {"zones", {zone(PLACE, "2025-01-01")}}}, false},
      {"a zone scoped by time only", {{"enabled", true}, {"zones", {zone(EVENINGS)}}}, false},
      {"an archived zone beside a live one",
       {{"enabled", true}, {"zones", {zone(PLACE, "2025-01-01"), zone(EVENINGS), zone(PLACE)}}},
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string token = account("zones" + std::to_string(n++) + "@test",
                                {{"warningZones", c.warning_zones}});
    EXPECT_EQ(beat(token, "pc-1", 52.0)["settings"]["locationScoped"], c.scoped) << c.name;
  }
}

// Each device's reply follows its own last position, whichever device spoke last.
TEST_F(PlaceScopeTest, EachDeviceIsJudgedByItsOwnPosition) {
  Json rule = {{"name", "At home"}, {"keywords", {"casino"}}, {"onHit", "word"},
               {"activation", {{"qualifiers", {PLACE}}}}};
  std::string token = account("two@test",
                              {{"everyUseMission", true},
                               {"everyUseMissionActivation", {{"qualifiers", {PLACE}}}}},
                              {rule});
  // pc-2's far position makes its own reply inactive, and pc-1's next reply is active again, so
  // one device's position does not carry over to the other.
  EXPECT_EQ(beat(token, "pc-1", 52.0)["everyUseMissionActive"], true);
  EXPECT_EQ(beat(token, "pc-2", 53.0)["everyUseMissionActive"], false);
  EXPECT_EQ(beat(token, "pc-1", 52.0)["everyUseMissionActive"], true);
  struct Expect {
    const char* device;
    bool at_home;
  } devices[] = {{"pc-1", true}, {"pc-2", false}};
  for (const auto& d : devices) {
    // No heartbeat is sent here, so these reads depend on each device's stored position.
    EXPECT_EQ(get("/rules", token, d.device).body["rules"][0]["activeNow"], d.at_home) << d.device;
    EXPECT_EQ(get("/blocklist", token, d.device).body["keywords"].size(), d.at_home ? 1u : 0u)
        << d.device;
  }
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
