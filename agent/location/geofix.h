#pragma once
// Pure rules about positions, with no clock and no platform: the distance
// between two points. The service applies the same formula to what it
// receives, so every constant here must match it exactly.

namespace orbitkeeper {

inline constexpr double EARTH_RADIUS_METRES = 6371000.0;

/// Great-circle distance in metres by the haversine formula.
double haversine_metres(double lat1, double lng1, double lat2, double lng2);

}  // namespace orbitkeeper
