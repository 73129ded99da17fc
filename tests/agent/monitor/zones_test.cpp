#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "common/geo/geofix.h"
#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

constexpr double HOME_LAT = 52.52, HOME_LNG = 13.405;

double metres_north(double metres) {
  return HOME_LAT + metres / EARTH_RADIUS_METRES * 180.0 / std::numbers::pi;
}

// A place zone centred that many metres north of home, with the default 200 m radius.
Json place_zone(const std::string& id, double centre_north) {
  return {{"id", id},
          {"label", id + " label"},
          {"activation",
           {{"qualifiers", {{{"location", {{"lat", metres_north(centre_north)}, {"lng", HOME_LNG}}}}}}}}};
}

class ZonesTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/warnings/event", {{200, "{}"}});
    make();
  }

  // A vector, since a braced single zone would otherwise become the zone itself.
  void declare(const std::vector<Json>& zones, bool enabled = true) {
    fold_settings({{"warningZones", {{"enabled", enabled}, {"zones", Json(zones)}}}});
  }
  /// A fresh fix that many metres north of home, measured since the last
  /// invalidation when confirmed.
  void stand(double north, bool confirmed = true) {
    location->fix = LocationFix{metres_north(north), HOME_LNG, 20};
    location->age = 5;
    location->confirmed = confirmed;
  }
  /// A wake: the cached fix stays but is no longer vouched for.
  void wake() { location->confirmed = false; }
  void pass() {
    monitor->zones().check_declared_zones();
    collect();
  }

  /// Every warning event sent, as "kind zoneId": passes in order, and the
  /// events of one pass sorted, since each goes out on a thread of its own
  /// and they reach the service in any order.
  std::vector<std::string> events() {
    collect();
    return seen_;
  }
  void collect() {
    monitor->server.await_background();
    const auto requests = service.requests("/warnings/event");
    std::vector<std::string> fresh;
    for (size_t i = collected_; i < requests.size(); ++i) {
      Json body = requests[i].json();
      EXPECT_EQ(body["tier"], "high");
      fresh.push_back(body["kind"].get<std::string>() + " " + body["zoneId"].get<std::string>());
    }
    collected_ = requests.size();
    std::sort(fresh.begin(), fresh.end());
    seen_.insert(seen_.end(), fresh.begin(), fresh.end());
  }
  std::vector<std::string> seen_;
  size_t collected_ = 0;
  /// Warning cards raised, all or those naming the zone's label.
  long cards(const std::string& label = "") {
    long count = 0;
    for (const CoverWindowRequest& made : host.made()) {
      if (made.title == "kp_card" && made.html.find(label) != std::string::npos) ++count;
    }
    return count;
  }
  using Events = std::vector<std::string>;
};

TEST_F(ZonesTest, EnteringFiresOncePerEntryAndLeavingRearms) {
  declare({place_zone("home", 0)});
  stand(5000);
  pass();
  EXPECT_EQ(events(), Events{});
  stand(50);
  pass();
  pass();
  EXPECT_EQ(events(), Events{"fired home"});
  EXPECT_EQ(cards("home label"), 1);
  EXPECT_TRUE(monitor->cards().warning_shown("zonehome"));

  stand(5000);
  pass();
  EXPECT_FALSE(monitor->cards().warning_shown("zonehome"));
  // Back in while the first card still shows: no card goes over a card.
  stand(50);
  pass();
  EXPECT_EQ(events(), (Events{"fired home", "suppressed home"}));
  EXPECT_EQ(cards("home label"), 1);

  monitor->cards().hide_card();  // answered
  stand(5000);
  pass();
  stand(50);
  pass();
  EXPECT_EQ(events(), (Events{"fired home", "suppressed home", "fired home"}));
  EXPECT_EQ(cards("home label"), 2);
}

// A headless agent has its web-view host from the start, but the host opens
// only once a display answers: until then no card can be raised.
TEST_F(ZonesTest, BeforeADisplayAnswersTheCardIsLoggedAsUnavailable) {
  host.set_unavailable("cannot open display :0");
  declare({place_zone("home", 0)});
  stand(50);
  pass();
  EXPECT_EQ(cards(), 0);
  EXPECT_EQ(logs.count("warning card unavailable (no web-view host: cannot open display :0)"), 1);
  EXPECT_EQ(logs.count_containing("warning card failed"), 0);
}

TEST_F(ZonesTest, TwoZonesEnteredInOnePassShowOneCard) {
  // "north" overlaps "home": 75 m north is in both, 300 m north only in "north".
  declare({place_zone("home", 0), place_zone("north", 150)});
  stand(75);
  pass();
  EXPECT_EQ(events(), (Events{"fired home", "suppressed north"}));
  EXPECT_EQ(cards("home label"), 1);
  EXPECT_EQ(cards(), 1);

  // Still in "north" after leaving "home": the suppressed zone stays fired.
  stand(300);
  pass();
  EXPECT_EQ(events().size(), 2u);
  stand(5000);
  pass();
  monitor->cards().hide_card();  // the first card was answered
  stand(300);
  pass();
  EXPECT_EQ(events(), (Events{"fired home", "suppressed north", "fired north"}));
  EXPECT_EQ(cards("north label"), 1);
}

TEST_F(ZonesTest, UnderACoverTheZoneIsSuppressedUntilTheNextEntry) {
  declare({place_zone("home", 0)});
  monitor->blocking = true;
  stand(0);
  pass();
  monitor->blocking = false;
  pass();
  EXPECT_EQ(events(), Events{"suppressed home"});
  EXPECT_EQ(cards(), 0);
}

// Whether a wake re-fires depends on where the device was and where it woke:
// until a fix measured since the wake lands, the zone keeps its membership.
TEST_F(ZonesTest, WakeKeepsMembershipUntilATrustedFix) {
  struct Case {
    const char* name;
    double asleep_at, woke_at;
    Events before_fix, after_fix;
  } cases[] = {
      {"asleep at home, woke at home", 0, 0, {"fired home"}, {"fired home"}},
      {"asleep at home, woke elsewhere", 0, 5000, {"fired home"}, {"fired home"}},
      {"asleep elsewhere, woke at home", 5000, 0, {}, {"fired home"}},
      {"asleep elsewhere, woke elsewhere", 5000, 5000, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    size_t earlier = service.requests("/warnings/event").size();
    declare({place_zone("home", 0)});
    stand(c.asleep_at);
    pass();
    wake();
    stand(c.woke_at, /*confirmed=*/false);
    pass();
    pass();
    Events seen = events();
    EXPECT_EQ(Events(seen.begin() + earlier, seen.end()), c.before_fix);
    stand(c.woke_at);
    pass();
    seen = events();
    EXPECT_EQ(Events(seen.begin() + earlier, seen.end()), c.after_fix);
    EXPECT_EQ(monitor->zones().inside().count("home"), c.woke_at == 0 ? 1u : 0u);
  }
}

TEST_F(ZonesTest, LeavingAfterAWakeRearmsOnlyOnceTheFixIsTrusted) {
  declare({place_zone("home", 0)});
  stand(0);
  pass();
  stand(5000, /*confirmed=*/false);
  pass();
  EXPECT_TRUE(monitor->cards().warning_shown("zonehome"));  // undecided: not left
  stand(5000);
  pass();
  monitor->cards().hide_card();
  stand(0);
  pass();
  EXPECT_EQ(events(), (Events{"fired home", "fired home"}));
}

TEST_F(ZonesTest, StaleFixIsNotTrusted) {
  declare({place_zone("home", 0)});
  stand(0);
  location->age = LOCATION_MAX_AGE_SECONDS + 1;
  pass();
  EXPECT_EQ(events(), Events{});
  location->age = LOCATION_MAX_AGE_SECONDS;
  pass();
  EXPECT_EQ(events(), Events{"fired home"});
}

TEST_F(ZonesTest, SwitchedOffZonesForgetMembershipButKeepFiredKeys) {
  declare({place_zone("home", 0)});
  stand(0);
  pass();
  declare({place_zone("home", 0)}, /*enabled=*/false);
  pass();
  EXPECT_TRUE(monitor->zones().inside().empty());
  declare({place_zone("home", 0)});
  pass();
  EXPECT_EQ(events(), Events{"fired home"});
}

TEST_F(ZonesTest, LoopChecksZonesOnEachPassWhileLoggedIn) {
  declare({place_zone("home", 0)});
  stand(0);
  log_out();
  double reference = clock->monotonic();
  monitor->run_pass(reference);
  EXPECT_EQ(events(), Events{});
  log_in();
  monitor->run_pass(reference);
  EXPECT_EQ(events(), Events{"fired home"});
}

TEST_F(ZonesTest, ActivationContextTrustsOnlyAFreshConfirmedFix) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeLocation&)> set;
    bool trusted;
  } cases[] = {
      {"fresh and confirmed", [](testing::FakeLocation&) {}, true},
      {"exactly at the age limit", [](testing::FakeLocation& l) { l.age = LOCATION_MAX_AGE_SECONDS; },
       true},
      {"past the age limit", [](testing::FakeLocation& l) { l.age = LOCATION_MAX_AGE_SECONDS + 1; },
       false},
      {"age unknown", [](testing::FakeLocation& l) { l.age.reset(); }, false},
      {"measured before the last invalidation", [](testing::FakeLocation& l) { l.confirmed = false; },
       false},
      {"no fix", [](testing::FakeLocation& l) { l.fix.reset(); }, false},
  };
  for (const auto& c : cases) {
    stand(0);
    c.set(*location);
    ActivationContext ctx = monitor->zones().activation_context();
    EXPECT_EQ(ctx.location_trusted, c.trusted) << c.name;
    EXPECT_EQ(ctx.lat.has_value(), c.trusted) << c.name;
  }
  monitor->server._last_ssid = "Cafe";
  EXPECT_EQ(monitor->zones().activation_context().ssid, "Cafe");
}

class LocationHoldTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    make();
    fold_settings({{"locationScoped", true}});
  }
  static constexpr const char* HOLDING =
      "No usable position and this account scopes rules by place — holding scans until a fix "
      "lands.";
  static constexpr const char* RAN_OUT =
      "Still no position after 120s — resuming scans. Rules scoped to a place stay unresolved "
      "until a fix lands; every other rule has been enforcing throughout.";
};

TEST_F(LocationHoldTest, PlaceScopedAccountHoldsUpToTwoMinutesThenScans) {
  monitor->scan_once();
  EXPECT_EQ(screen->calls, 0);
  EXPECT_EQ(logs.count(HOLDING), 1);
  clock->advance(119);
  EXPECT_TRUE(monitor->zones().location_hold());
  clock->advance(1);
  monitor->scan_once();
  EXPECT_EQ(screen->calls, 1);
  EXPECT_EQ(logs.count(RAN_OUT), 1);
  // A new invalidation inside a stretch that ran out starts no new hold.
  location->fix = LocationFix{HOME_LAT, HOME_LNG, 10};
  location->age = 2;
  location->confirmed = false;
  clock->advance(10);
  EXPECT_FALSE(monitor->zones().location_hold());
  EXPECT_EQ(logs.count(HOLDING), 1);
  // The bound is logged once per stretch, not on every pass after it.
  EXPECT_EQ(logs.count(RAN_OUT), 1);
}

TEST_F(LocationHoldTest, TrustedFixEndsTheHold) {
  EXPECT_TRUE(monitor->zones().location_hold());
  clock->advance(42.5);
  location->fix = LocationFix{HOME_LAT, HOME_LNG, 10};
  location->age = 1;
  EXPECT_FALSE(monitor->zones().location_hold());
  EXPECT_EQ(logs.count("Location acquired after 42.5s — resuming scans."), 1);
  EXPECT_FALSE(monitor->zones().hold_since());
  // The next untrusted stretch holds again from its own start.
  location->confirmed = false;
  EXPECT_TRUE(monitor->zones().location_hold());
  EXPECT_EQ(logs.count(HOLDING), 2);
}

TEST_F(LocationHoldTest, AccountNotScopedByPlaceNeverHolds) {
  for (Json settings : {Json::object(), Json{{"locationScoped", false}}}) {
    fold_settings({{"locationScoped", true}});
    ASSERT_TRUE(monitor->zones().location_hold());  // a hold under way
    fold_settings(settings);
    EXPECT_FALSE(monitor->zones().location_hold()) << settings.dump();
    EXPECT_FALSE(monitor->zones().hold_since()) << settings.dump();
  }
  logs.clear();
  monitor->scan_once();
  EXPECT_EQ(screen->calls, 1);
  EXPECT_EQ(logs.count(HOLDING), 0);
}

}  // namespace
}  // namespace orbitkeeper
