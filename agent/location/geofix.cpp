#include "agent/location/geofix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orbitkeeper {

double haversine_metres(double lat1, double lng1, double lat2, double lng2) {
  auto radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
  const double dlat = radians(lat2 - lat1);
  const double dlng = radians(lng2 - lng1);
  const double a = std::pow(std::sin(dlat / 2), 2) +
                   std::cos(radians(lat1)) * std::cos(radians(lat2)) * std::pow(std::sin(dlng / 2), 2);
  return 2 * EARTH_RADIUS_METRES * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace orbitkeeper
