#include "agent/location/place_finder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "agent/location/location.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location_reader.h"
#include "tests/fakes/fake_location.h"
#include "tests/support/positions.h"

namespace orbitkeeper {
namespace {

using testing::FakeClock;
using testing::FakeLocation;

constexpr double MADRID_LAT = 40.4168, MADRID_LNG = -3.7038;
const double ASKED = FakeClock().wall();  // no time passes between invalidating and asking
const std::string DENIED =
    "location permission denied — allow Orbitkeeper in Settings > Privacy & security > Location";

double north_of_madrid(double metres) {
  return testing::lat_north_by(MADRID_LAT, MADRID_LNG, metres);
}

// What the provider answers, as a function of the seconds since asking.
using World = std::function<void(FakeLocation&, double elapsed)>;

// The provider holds a fix measured at asked + at from elapsed seconds on.
World reads(std::vector<std::tuple<double, double, double, double>> timeline) {
  return [timeline](FakeLocation& loc, double elapsed) {
    for (auto [from, at, lat, accuracy] : timeline) {
      if (elapsed < from) continue;
      loc.fix = LocationFix{lat, MADRID_LNG, accuracy};
      loc.measured_at = ASKED + at;
    }
  };
}

struct FindCase {
  std::string name;
  World world;
  std::string error;  // empty: a fix is found
  double fix_lat = 0;
  double fix_accuracy = 0;
  double elapsed = 0;
  std::vector<std::string> said = {};
  bool enabled = true;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, Finds) {
  const auto& c = GetParam();
  FakeClock clock;
  FakeLocation loc;
  loc.enabled = c.enabled;
  c.world(loc, 0);
  clock.on_sleep = [&] { c.world(loc, clock.wall() - ASKED); };
  std::vector<std::string> said;

  auto run = [&] {
    return place_finder::find(
        loc, [&](const std::string& line) { said.push_back(line); }, place_finder::TIMEOUT_SECONDS,
        [&](double s) { clock.sleep(s); }, [&] { return clock.wall(); });
  };
  if (c.error.empty()) {
    LocationFix fix = run();
    EXPECT_EQ(fix.lat, c.fix_lat);
    EXPECT_EQ(fix.lng, MADRID_LNG);
    EXPECT_EQ(fix.accuracy_m, c.fix_accuracy);
  } else {
    try {
      run();
      ADD_FAILURE() << "found a place";
    } catch (const PlaceError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  EXPECT_EQ(clock.wall() - ASKED, c.elapsed);
  EXPECT_EQ(said, c.said);
  // This provider's refresh stays pending, so the search asks once.
  if (c.enabled)
    EXPECT_EQ(loc.invalidations, std::vector<std::string>{"adding current location to a rule"});
  else
    EXPECT_TRUE(loc.invalidations.empty());
}

const std::vector<std::string> ASKING = {"Getting a location…"};
const std::vector<std::string> ONE = {"Getting a location…", "Got one reading, confirming…"};
const std::vector<std::string> TWO = {"Getting a location…", "Got one reading, confirming…",
                                      "Checking…"};

INSTANTIATE_TEST_SUITE_P(
    PlaceFinder, FindTest,
    ::testing::Values(
        FindCase{.name = "ProviderNotAvailable",
                 .world = reads({}),
                 .error = "This machine can't report a location right now.",
                 .enabled = false},
        FindCase{
            .name = "CachedFixFromJustBeforeAskingNeverCounts",
            .world = reads({{0, -0.1, MADRID_LAT, 10}}),
            .error =
                "Couldn't get a location fix in time. Check location permission and try again.",
            .elapsed = 20,
            .said = ASKING},
        FindCase{.name = "SameMeasurementPolledAgainIsOneReading",
                 .world = reads({{1, 1, MADRID_LAT, 10}}),
                 .error = "Only got one reading, and one isn't enough to place a rule. Try again "
                          "in a moment.",
                 .elapsed = 20,
                 .said = ONE},
        // Asking forgets the failure from before, so the fresh read's
        // failure ends the search at the first look after it lands.
        FindCase{.name = "ProviderErrorBeforeAnyReadingEndsAtOnce",
                 .world = [](FakeLocation& loc, double) { loc.error = DENIED; },
                 .error = "Couldn't get a location fix: " + DENIED,
                 .elapsed = 0.5,
                 .said = ASKING},
        FindCase{.name = "ProviderErrorAfterAReadingIsIgnored",
                 .world =
                     [](FakeLocation& loc, double elapsed) {
                       reads({{1, 1, MADRID_LAT, 20}, {3, 3, north_of_madrid(10), 30}})(loc, elapsed);
                       if (elapsed >= 2) loc.error = "timed out waiting for a fix";
                     },
                 .fix_lat = MADRID_LAT,
                 .fix_accuracy = 20,
                 .elapsed = 3,
                 .said = TWO},
        FindCase{
            .name = "ReadingsApartAreUnstable",
            .world = reads({{1, 1, MADRID_LAT, 20}, {2, 2, north_of_madrid(150.3), 20}}),
            .error = "Those readings are 150m apart — are you moving? Stand still for a moment and "
                     "try again.",
            .elapsed = 2,
            .said = TWO},
        FindCase{
            .name = "SettledButTooVague",
            .world = reads({{1, 1, MADRID_LAT, 668.5}, {2, 2, north_of_madrid(10), 668.5}}),
            .error = "This spot only places you to within 668m, which is too rough to make a rule "
                     "out of.",
            .elapsed = 2,
            .said = TWO},
        FindCase{.name = "SettledOnTheBetterReading",
                 .world = reads({{1, 1, MADRID_LAT, 20}, {2, 2, north_of_madrid(10), 30}}),
                 .fix_lat = MADRID_LAT,
                 .fix_accuracy = 20,
                 .elapsed = 2,
                 .said = TWO},
        FindCase{.name = "ReadingWithoutAccuracyCountsAsSixty",
                 .world = reads({{1, 1, MADRID_LAT, 0}, {2, 2, north_of_madrid(59), 0}}),
                 .fix_lat = north_of_madrid(59),
                 .fix_accuracy = 60,
                 .elapsed = 2,
                 .said = TWO}),
    [](const auto& info) { return info.param.name; });

// Against the real provider, whose routine reads are a minute apart: the
// search asks for its confirming reading itself.
TEST(PlaceFinderTest, FindsAPlaceWithTheRealProvidersReads) {
  auto clock = std::make_shared<FakeClock>();
  auto reader = std::make_shared<testing::ScriptedLocationReader>();
  reader->set_fallback({LocationReading{{MADRID_LAT, MADRID_LNG, 25}, std::nullopt}, ""});
  LocationProvider provider({}, true, reader, clock);
  auto sleep = [&](double seconds) {
    clock->sleep(seconds);
    // Each pause lasts until the read the search asked for has landed.
    for (int i = 0; i < 10000 && provider.refresh_pending(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  LocationFix fix = place_finder::find(provider, {}, place_finder::TIMEOUT_SECONDS, sleep,
                                       [&] { return clock->wall(); });
  EXPECT_EQ(fix.lat, MADRID_LAT);
  // Two reads at least: one more when a read lands before the clock moves on
  // and so brings the same measurement again.
  EXPECT_GE(reader->started(), 2);
}

}  // namespace
}  // namespace orbitkeeper
