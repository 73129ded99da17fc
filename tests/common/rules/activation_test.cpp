/*
 * Tests the activation rules. qualifier_state judges one qualifier from its schedule, Wi-Fi and
 * location parts as holding, failing or undecided. zones_state sorts zones into inside and unknown
 * from their qualifiers, and zones_active and zone_qualifier_holds take an untrusted position at
 * face value. every_use_state combines an activation's qualifiers, looking at no more than five
 * non-empty ones. The helpers build contexts at a chosen distance north of a fixed home, and
 * qualifier JSON for places and time windows.
 */
#include "common/rules/activation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>

#include "common/geo/geofix.h"

namespace orbitkeeper {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Seconds since the epoch of a UTC date and time.
double utc(int y, unsigned m, unsigned d, int hour, int minute) {
  // sys_days counts whole days since the epoch. Dividing by one second gives the seconds at
  // midnight UTC, and the hour and minute are added on top.
  auto date = std::chrono::sys_days{year{y} / month{m} / day{d}};
  return static_cast<double>(date.time_since_epoch() / std::chrono::seconds(1)) + hour * 3600 +
         minute * 60;
}

// 1 March 2024 was a Friday, the 2nd a Saturday.
const double FRI_2330 = utc(2024, 3, 1, 23, 30);
const double SAT_0115 = utc(2024, 3, 2, 1, 15);
const double SAT_1200 = utc(2024, 3, 2, 12, 0);

constexpr double HOME_LAT = 48.8566, HOME_LNG = 2.3522;

// A latitude that many metres north of home: along a meridian the haversine
// distance is the arc itself.
double north_of_home(double metres) {
  // Metres over the earth's radius give the arc in radians. Times 180/π turns that into degrees of
  // latitude, so at(199) lies exactly 199 m from home.
  return HOME_LAT + metres / EARTH_RADIUS_METRES * 180.0 / std::numbers::pi;
}

// A position with no SSID. The trusted flag decides whether a location part can give a firm
// answer.
ActivationContext at(double metres_north, bool trusted = true) {
  ActivationContext ctx;
  ctx.lat = north_of_home(metres_north);
  ctx.lng = HOME_LNG;
  ctx.location_trusted = trusted;
  return ctx;
}

// Only an SSID is set, so any location part in a qualifier has no position to judge.
ActivationContext on_wifi(const std::string& ssid) {
  ActivationContext ctx;
  ctx.ssid = ssid;
  return ctx;
}

// The extra keys are merged over the coordinates, for example radiusM, to vary one setting of the
// place.
Json home(Json extra = Json::object()) {
  Json place = {{"lat", HOME_LAT}, {"lng", HOME_LNG}};
  for (const auto& [k, v] : extra.items()) place[k] = v;
  return {{"location", place}};
}

// An empty days array limits nothing: the undated windows in the table hold on any day.
Json window(const std::string& start, const std::string& end, Json days = Json::array()) {
  return {{"schedule", {{"days", days}, {"start", start}, {"end", end}}}};
}

// Turns the three-way result into text, so a mismatch in the table prints readably.
std::string shown(std::optional<bool> state) {
  return state ? (*state ? "true" : "false") : "null";
}

TEST(QualifierState, Table) {
  const Json overnight = window("22:00", "02:00");
  const Json overnight_fridays = window("22:00", "02:00", {5});
  const Json office_hours = window("09:00", "17:00");
  // Midnight UTC on Friday 1 March. With no offset in the context, local time equals UTC, so
  // local_at(17, 0) is 17:00 on that Friday.
  const double day0 = utc(2024, 3, 1, 0, 0);
  auto local_at = [&](int h, int m) { return day0 + h * 3600 + m * 60; };
  ActivationContext none;
  // An offset of +60 turns Friday 23:30 UTC into Saturday 00:30 locally (day 6). The -120 offset
  // turns Saturday 01:15 into Friday 23:15 (day 5).
  ActivationContext east_one_hour;
  east_one_hour.tz_offset_minutes = 60;
  ActivationContext west_two_hours;
  west_two_hours.tz_offset_minutes = -120;
  // Pairs a place with a failing window or a failing Wi-Fi part. This shows that a definite
  // failure outweighs an undecided untrusted position.
  Json home_on_friday_nights = home();
  home_on_friday_nights["schedule"] = overnight_fridays["schedule"];
  Json home_on_wifi = home();
  home_on_wifi["wifi"] = {{"ssids", {"home"}}};

  // A nullopt expectation means undecided. End times include their whole minute: 17:00 holds and
  // 17:01 fails. An overnight window past midnight is judged by the current day, so a Friday
  // window fails at Saturday 01:15. The context SSID is trimmed and lower-cased, and listed names
  // are only lower-cased. The default radius is 200 m, used whenever radiusM is zero, negative or
  // not a number. Coordinate text is trimmed and parsed, but "NaN" counts as missing.
  struct Case {
    const char* name;
    Json qualifier;
    ActivationContext ctx;
    double now;
    std::optional<bool> expected;
  } cases[] = {
      {"overnight window before midnight", overnight, none, FRI_2330, true},
      {"overnight window after midnight", overnight, none, SAT_0115, true},
      {"overnight window at noon", overnight, none, SAT_1200, false},
      {"Friday overnight window on Friday night", overnight_fridays, none, FRI_2330, true},
      {"Friday overnight window judged by Saturday after midnight", overnight_fridays, none,
       SAT_0115, false},
      {"office hours at the last minute", office_hours, none, local_at(17, 0), true},
      {"office hours a minute late", office_hours, none, local_at(17, 1), false},
      {"office hours at the first minute", office_hours, none, local_at(9, 0), true},
      {"office hours a minute early", office_hours, none, local_at(8, 59), false},
      {"empty start and end mean the whole day", window("", ""), none, local_at(23, 59) + 30,
       true},
      {"a second colon is ignored", window("09:00:45", "09:05"), none, local_at(9, 0), true},
      {"a second colon does not make the start midnight", window("09:00:45", "09:05"), none,
       local_at(8, 30), false},
      {"unparsable start counts as midnight", window("nine", "01:00"), none, local_at(0, 30),
       true},
      {"start without a colon counts as midnight", window("9", "01:00"), none, local_at(0, 30),
       true},
      {"an offset east moves Friday night into Saturday", window("00:00", "23:59", {6}),
       east_one_hour, FRI_2330, true},
      {"the same offset leaves Friday behind", window("00:00", "23:59", {5}), east_one_hour,
       FRI_2330, false},
      {"an offset west moves Saturday's small hours back to Friday",
       window("22:00", "23:59", {5}), west_two_hours, SAT_0115, true},
      {"SSID with blanks and capitals matches its lower-case listing",
       {{"wifi", {{"ssids", {"home net"}}}}}, on_wifi("  Home NET \t"), FRI_2330, true},
      {"a listed name in capitals matches", {{"wifi", {{"ssids", {"Home Net"}}}}},
       on_wifi("home net"), FRI_2330, true},
      {"a listed name with blanks never matches", {{"wifi", {{"ssids", {" home net "}}}}},
       on_wifi("home net"), FRI_2330, false},
      {"no SSID fails a Wi-Fi part", {{"wifi", {{"ssids", {"home net"}}}}}, none, FRI_2330,
       false},
      {"199 m from a place without radius", home(), at(199), FRI_2330, true},
      {"201 m from a place without radius", home(), at(201), FRI_2330, false},
      {"radius given as text", home({{"radiusM", "300"}}), at(250), FRI_2330, true},
      {"zero radius falls back to 200 m", home({{"radiusM", 0}}), at(201), FRI_2330, false},
      {"negative radius falls back to 200 m", home({{"radiusM", -50}}), at(199), FRI_2330, true},
      {"radius that is not a number falls back to 200 m", home({{"radiusM", "wide"}}), at(201),
       FRI_2330, false},
      {"coordinates given as text", {{"location", {{"lat", " 48.8566 "}, {"lng", "2.3522"}}}},
       at(150), FRI_2330, true},
      {"coordinate text NaN counts as missing", {{"location", {{"lat", "NaN"}, {"lng", HOME_LNG}}}},
       at(0), FRI_2330, false},
      {"place without coordinates fails even untrusted", {{"location", {{"label", "home"}}}},
       at(0, false), FRI_2330, false},
      {"trusted position outside", home(), at(5000), FRI_2330, false},
      {"untrusted position outside is undecided", home(), at(5000, false), FRI_2330,
       std::nullopt},
      {"untrusted position inside is undecided", home(), at(0, false), FRI_2330, std::nullopt},
      {"untrusted position with a failed window", home_on_friday_nights, at(5000, false),
       SAT_1200, false},
      {"untrusted position with a failed Wi-Fi part", home_on_wifi, at(0, false), FRI_2330,
       false},
      {"trusted but no position fails", home(), [] {
         // Trusted but with no coordinates: the place part fails instead of staying undecided.
         ActivationContext c;
         c.location_trusted = true;
         return c;
       }(),
       FRI_2330, false},
      {"no parts at all", Json::object(), none, FRI_2330, true},
      {"empty parts count as none", {{"location", Json::object()}, {"wifi", Json::object()}},
       none, FRI_2330, true},
      {"not a map", Json::array(), none, FRI_2330, false},
  };
  // Each case is printed by name, so a failing row can be found in the output.
  for (const auto& c : cases) {
    EXPECT_EQ(shown(qualifier_state(c.qualifier, c.ctx, c.now)), shown(c.expected)) << c.name;
  }
}

// Unlike qualifier_state, an untrusted position decides here: 100 m is inside the 200 m default
// and 500 m outside. A failed window still fails the qualifier.
TEST(ZoneQualifierHolds, TakesAnUntrustedPositionAtFaceValue) {
  EXPECT_TRUE(zone_qualifier_holds(home(), at(100, false), FRI_2330));
  EXPECT_FALSE(zone_qualifier_holds(home(), at(500, false), FRI_2330));
  Json home_on_friday_nights = home();
  home_on_friday_nights["schedule"] = window("22:00", "02:00", {5})["schedule"];
  EXPECT_FALSE(zone_qualifier_holds(home_on_friday_nights, at(0, false), SAT_1200));
}

// The qualifiers go under activation.qualifiers. Extra keys such as archivedAt are merged over the
// zone.
Json zone(Json id, std::vector<Json> qualifiers, Json extra = Json::object()) {
  Json z = {{"id", id}, {"label", "somewhere"}, {"activation", {{"qualifiers", qualifiers}}}};
  for (const auto& [k, v] : extra.items()) z[k] = v;
  return z;
}

TEST(ZonesState, SortsZonesIntoInsideUnknownAndNeither) {
  const Json far_away = {{"location", {{"lat", 0}, {"lng", 0}}}};
  // The numeric id 7 is reported as "7". A non-empty archivedAt drops a zone, and an empty one
  // keeps it. The zone with no qualifiers lands in neither set. So does the Monday-only zone on a
  // Friday. The entry that is not a map and the zone with a null id are skipped.
  const Json zones = {
      zone("home", {home()}),
      zone(7, {far_away}),
      zone("archived", {home()}, {{"archivedAt", "2024-01-01"}}),
      zone("archived empty", {home()}, {{"archivedAt", ""}}),
      zone("always on", {}),
      zone("weekday", {window("00:00", "23:59", {1})}),
      "not a map",
      zone(Json(nullptr), {home()}),
  };
  ZonesState trusted = zones_state(zones, at(10), FRI_2330);
  EXPECT_EQ(trusted.inside, (std::set<std::string>{"home", "archived empty"}));
  EXPECT_TRUE(trusted.unknown.empty());

  // Untrusted: the place zones cannot be told apart; the window zone still
  // fails on a Friday.
  ZonesState untrusted = zones_state(zones, at(10, false), FRI_2330);
  EXPECT_TRUE(untrusted.inside.empty());
  EXPECT_EQ(untrusted.unknown, (std::set<std::string>{"home", "7", "archived empty"}));

  // zones_active takes the same untrusted position at face value: 10 m is inside home, and 0,0 is
  // outside.
  EXPECT_EQ(zones_active(zones, at(10, false), FRI_2330),
            (std::set<std::string>{"home", "archived empty"}));
}

// Qualifiers combine as alternatives. The Friday-night window holds at Friday 23:30 and outweighs
// the undecided place. The Monday window fails, so that zone stays unknown.
TEST(ZonesState, OneHoldingQualifierDecidesOverAnUndecidedOne) {
  const Json zones = {
      zone("home or Friday nights", {home(), window("22:00", "02:00", {5})}),
      zone("home or Mondays", {home(), window("00:00", "23:59", {1})}),
  };
  ZonesState state = zones_state(zones, at(0, false), FRI_2330);
  EXPECT_EQ(state.inside, (std::set<std::string>{"home or Friday nights"}));
  EXPECT_EQ(state.unknown, (std::set<std::string>{"home or Mondays"}));
}

// A missing activation or an empty qualifier list holds. Empty qualifiers and non-maps are dropped
// before the first five are taken. So with six real qualifiers, the sixth is never examined. An
// undecided place with nothing holding gives undecided. A later holding qualifier makes the result
// true.
TEST(EveryUseState, Table) {
  const Json wrong_wifi = {{"wifi", {{"ssids", {"elsewhere"}}}}};
  const Json always = window("00:00", "23:59");
  auto activation = [](std::vector<Json> qualifiers) { return Json{{"qualifiers", qualifiers}}; };
  struct Case {
    const char* name;
    Json activation;
    ActivationContext ctx;
    std::optional<bool> expected;
  } cases[] = {
      {"no activation", nullptr, on_wifi("home"), true},
      {"no qualifiers", activation({}), on_wifi("home"), true},
      {"only empty qualifiers", activation({Json::object(), {{"location", Json::object()}}, "x"}),
       on_wifi("home"), true},
      {"six qualifiers, only the last holds",
       activation({wrong_wifi, wrong_wifi, wrong_wifi, wrong_wifi, wrong_wifi, always}),
       on_wifi("home"), false},
      {"the fifth holds", activation({wrong_wifi, wrong_wifi, wrong_wifi, wrong_wifi, always}),
       on_wifi("home"), true},
      {"empty qualifiers are dropped before counting five",
       activation({Json::object(), wrong_wifi, wrong_wifi, wrong_wifi, wrong_wifi, always}),
       on_wifi("home"), true},
      {"an undecided place and nothing holding", activation({wrong_wifi, home()}), at(0, false),
       std::nullopt},
      {"an undecided place before one that holds", activation({home(), always}), at(0, false),
       true},
      {"an undecided place past the fifth is not examined",
       activation({wrong_wifi, wrong_wifi, wrong_wifi, wrong_wifi, wrong_wifi, home()}),
       at(0, false), false},
  };
  // Every case runs at Friday 23:30 UTC. The variation comes from the activation and the context.
  for (const auto& c : cases) {
    EXPECT_EQ(shown(every_use_state(c.activation, c.ctx, FRI_2330)), shown(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace orbitkeeper
