#pragma once
// Points a given distance apart, for tests that sit on a distance boundary.

#include <cmath>
#include <numbers>

#include "common/geo/geofix.h"

namespace orbitkeeper::testing {

/// A latitude due north of (lat, lng) that is at least metres away by the
/// haversine formula, and no more than a rounding step further.
inline double lat_north_by(double lat, double lng, double metres) {
  double north = lat + metres / EARTH_RADIUS_METRES * 180 / std::numbers::pi;
  while (haversine_metres(lat, lng, north, lng) < metres) north = std::nextafter(north, 90.0);
  return north;
}

}  // namespace orbitkeeper::testing
