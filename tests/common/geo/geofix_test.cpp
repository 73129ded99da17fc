#include "common/geo/geofix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/positions.h"

namespace orbitkeeper {
namespace {

constexpr double PARIS_LAT = 48.8566, PARIS_LNG = 2.3522;
constexpr double NOW = 1'700'000'000;
const double INF = std::numeric_limits<double>::infinity();

double north_of_paris(double metres) {
  return testing::lat_north_by(PARIS_LAT, PARIS_LNG, metres);
}

Json reading(double lat, Json accuracy, Json at = NOW) {
  Json r = {{"lat", lat}, {"lng", PARIS_LNG}};
  if (!accuracy.is_null()) r["accuracyM"] = accuracy;
  if (!at.is_null()) r["at"] = at;
  return r;
}

TEST(GeofixTest, HaversineMatchesAKnownDistance) {
  // One degree of latitude on a sphere of the service's radius.
  EXPECT_NEAR(haversine_metres(0, 0, 1, 0), 111194.93, 0.01);
  EXPECT_EQ(haversine_metres(PARIS_LAT, PARIS_LNG, PARIS_LAT, PARIS_LNG), 0);
}

struct FenceCase {
  std::string name;
  Json accuracy;
  double radius;
  bool vague;
};

class FenceTest : public ::testing::TestWithParam<FenceCase> {};

TEST_P(FenceTest, RadiusAndVagueness) {
  EXPECT_EQ(radius_for(GetParam().accuracy), GetParam().radius);
  EXPECT_EQ(too_vague(GetParam().accuracy), GetParam().vague);
}

INSTANTIATE_TEST_SUITE_P(Geofix, FenceTest,
                         ::testing::Values(FenceCase{"Tight", 20, 200, false},
                                           FenceCase{"HalfRoundsUpTo200", 133, 200, false},
                                           FenceCase{"JustAboveTheDefault", 134, 201, false},
                                           FenceCase{"Widest999", 666, 999, false},
                                           FenceCase{"RoundsDownToTheWidest", 666.7, 1000, false},
                                           FenceCase{"HalfRoundsUpPastTheWidest", 667, 1000, true},
                                           FenceCase{"FarTooVague", 5000, 1000, true},
                                           FenceCase{"Zero", 0, 200, false},
                                           FenceCase{"Negative", -30, 200, false},
                                           FenceCase{"Infinite", INF, 200, false},
                                           FenceCase{"NotANumber", std::nan(""), 200, false},
                                           FenceCase{"Text", "150", 200, false},
                                           FenceCase{"Null", nullptr, 200, false}),
                         [](const auto& info) { return info.param.name; });

struct SettleCase {
  std::string name;
  Json readings;
  SettleStatus status;
  double fix_lat = 0;        // when settled
  double fix_accuracy = 0;   // when settled
  double metres_apart = -1;  // when compared
};

class SettleTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleTest, Settles) {
  const auto& c = GetParam();
  SettleResult got = settle(c.readings, NOW);
  EXPECT_EQ(got.status, c.status);
  if (c.status == SettleStatus::settled) {
    ASSERT_TRUE(got.fix);
    EXPECT_EQ(got.fix->lat, c.fix_lat);
    EXPECT_EQ(got.fix->lng, PARIS_LNG);
    EXPECT_EQ(got.fix->accuracy_m, c.fix_accuracy);
  } else {
    EXPECT_EQ(got.fix, std::nullopt);
  }
  if (c.metres_apart >= 0) {
    ASSERT_TRUE(got.metres_apart);
    EXPECT_NEAR(*got.metres_apart, c.metres_apart, 1e-6);
  } else {
    EXPECT_EQ(got.metres_apart, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Geofix, SettleTest,
    ::testing::Values(
        SettleCase{"Nothing", Json::array(), SettleStatus::waiting},
        SettleCase{"OneReadingWaits", {reading(PARIS_LAT, 20)}, SettleStatus::waiting},
        SettleCase{"NoAccuracy59MetresApartSettle",
                   {reading(PARIS_LAT, nullptr), reading(north_of_paris(59), nullptr)},
                   SettleStatus::settled,
                   north_of_paris(59),
                   60,
                   59},
        SettleCase{"NoAccuracy61MetresApartAreUnstable",
                   {reading(PARIS_LAT, nullptr), reading(north_of_paris(61), nullptr)},
                   SettleStatus::unstable,
                   0,
                   0,
                   61},
        SettleCase{"TightThenWideSettleOnTheTightOne",
                   {reading(PARIS_LAT, 20), reading(north_of_paris(120), 150)},
                   SettleStatus::settled,
                   PARIS_LAT,
                   20,
                   120},
        SettleCase{"WideThenTightSettleOnTheTightOne",
                   {reading(PARIS_LAT, 150), reading(north_of_paris(120), 20)},
                   SettleStatus::settled,
                   north_of_paris(120),
                   20,
                   120},
        SettleCase{"BeyondTheWiderAccuracyIsUnstable",
                   {reading(PARIS_LAT, 20), reading(north_of_paris(151), 150)},
                   SettleStatus::unstable,
                   0,
                   0,
                   151},
        SettleCase{"EqualAccuracySettlesOnTheNewer",
                   {reading(PARIS_LAT, 30), reading(north_of_paris(10), 30)},
                   SettleStatus::settled,
                   north_of_paris(10),
                   30,
                   10},
        SettleCase{"MissingAccuracyNeverWinsTheChoice",
                   {reading(PARIS_LAT, 45), reading(north_of_paris(10), 0)},
                   SettleStatus::settled,
                   PARIS_LAT,
                   45,
                   10},
        SettleCase{"TextAccuracyCountsAsSixty",
                   {reading(PARIS_LAT, "5"), reading(north_of_paris(10), 50)},
                   SettleStatus::settled,
                   north_of_paris(10),
                   50,
                   10},
        SettleCase{"ThirtyOneSecondsOldIsIgnored",
                   {reading(PARIS_LAT, 20, NOW - 31), reading(north_of_paris(10), 20)},
                   SettleStatus::waiting},
        SettleCase{"ExactlyThirtySecondsOldIsUsed",
                   {reading(PARIS_LAT, 20, NOW - 30), reading(north_of_paris(10), 20)},
                   SettleStatus::settled,
                   north_of_paris(10),
                   20,
                   10},
        SettleCase{"WithoutTimeNeverTooOld",
                   {reading(PARIS_LAT, 20, nullptr), reading(north_of_paris(10), 20, nullptr)},
                   SettleStatus::settled,
                   north_of_paris(10),
                   20,
                   10},
        SettleCase{"OnlyTheLastTwoAreCompared",
                   {reading(north_of_paris(5000), 20), reading(PARIS_LAT, 20), reading(north_of_paris(10), 20)},
                   SettleStatus::settled,
                   north_of_paris(10),
                   20,
                   10},
        SettleCase{"UnusableReadingsAreDropped",
                   {reading(PARIS_LAT, 20), Json{{"lat", "48.9"}, {"lng", PARIS_LNG}}, Json{{"lat", PARIS_LAT}},
                    Json("not a reading"), reading(INF, 20), reading(north_of_paris(10), 20)},
                   SettleStatus::settled,
                   north_of_paris(10),
                   20,
                   10},
        SettleCase{"UnusableReadingsLeaveTooFew",
                   {reading(PARIS_LAT, 20), Json{{"lng", PARIS_LNG}, {"accuracyM", 5}}},
                   SettleStatus::waiting}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orbitkeeper
