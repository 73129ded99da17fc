#include "common/geo/geofix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace orbitkeeper {

namespace {

struct CleanReading {
  double lat;
  double lng;
  double accuracy;
  double at;
};

// Half up, as the service rounds: 1000.5 becomes 1001, where rounding halves
// to even would give 1000.
double round_half_up(double x) {
  return std::floor(x + 0.5);
}

std::optional<double> number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<double> member(const Json& reading, const char* key) {
  auto it = reading.find(key);
  return it == reading.end() ? std::nullopt : number(*it);
}

// A reading without a usable accuracy must neither earn the tightest
// agreement nor win the choice of the better-measured fix.
std::optional<CleanReading> clean(const Json& reading) {
  if (!reading.is_object()) return std::nullopt;
  auto lat = member(reading, "lat"), lng = member(reading, "lng");
  if (!lat || !lng) return std::nullopt;
  auto accuracy = member(reading, "accuracyM");
  return CleanReading{*lat, *lng, accuracy && *accuracy > 0 ? *accuracy : MIN_AGREEMENT_METRES,
                      member(reading, "at").value_or(0)};
}

// The radius a positive, finite accuracy asks for, before the fence's bounds.
std::optional<double> wanted_radius(const Json& accuracy_m) {
  auto accuracy = number(accuracy_m);
  if (!accuracy || !std::isfinite(*accuracy) || *accuracy <= 0) return std::nullopt;
  return round_half_up(*accuracy * 1.5);
}

}  // namespace

double haversine_metres(double lat1, double lng1, double lat2, double lng2) {
  auto radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
  const double dlat = radians(lat2 - lat1);
  const double dlng = radians(lng2 - lng1);
  const double a = std::pow(std::sin(dlat / 2), 2) + std::cos(radians(lat1)) *
                                                         std::cos(radians(lat2)) *
                                                         std::pow(std::sin(dlng / 2), 2);
  return 2 * EARTH_RADIUS_METRES * std::asin(std::min(1.0, std::sqrt(a)));
}

SettleResult settle(const Json& readings, double now) {
  std::vector<CleanReading> usable;
  if (readings.is_array()) {
    for (const auto& raw : readings) {
      auto r = clean(raw);
      if (!r || !std::isfinite(r->lat) || !std::isfinite(r->lng)) continue;
      // A reading without a time is never too old.
      if (r->at != 0 && now - r->at > MAX_READING_AGE_SECONDS) continue;
      usable.push_back(*r);
    }
  }
  if (usable.size() < static_cast<size_t>(AGREEING_READINGS)) return {};

  const CleanReading& older = usable[usable.size() - 2];
  const CleanReading& newer = usable.back();
  const double apart = haversine_metres(older.lat, older.lng, newer.lat, newer.lng);
  if (apart > std::max({MIN_AGREEMENT_METRES, older.accuracy, newer.accuracy}))
    return {SettleStatus::unstable, std::nullopt, apart};
  // Both describe one place, so the better-measured one is the better centre;
  // on a tie, the newer.
  const CleanReading& best = older.accuracy < newer.accuracy ? older : newer;
  return {SettleStatus::settled, LocationFix{best.lat, best.lng, best.accuracy}, apart};
}

double radius_for(const Json& accuracy_m) {
  auto wanted = wanted_radius(accuracy_m);
  return wanted ? std::clamp(*wanted, DEFAULT_RADIUS_M, MAX_RADIUS_M) : DEFAULT_RADIUS_M;
}

bool too_vague(const Json& accuracy_m) {
  auto wanted = wanted_radius(accuracy_m);
  return wanted && *wanted > MAX_RADIUS_M;
}

}  // namespace orbitkeeper
