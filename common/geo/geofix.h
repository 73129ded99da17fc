#pragma once
// Pure rules about positions, with no clock and no platform: the distance
// between two points, whether a run of readings has settled on one place, how
// wide a fence around it should be, and whether a reading is too vague to
// fence at all. The service applies the same rules to what it receives, so
// every constant and rounding here must match it exactly: one metre apart at a
// boundary and the client writes a fence the service refuses.
//
// Readings and accuracies come as JSON because they arrive from outside with
// values that may be absent, null, text or not finite, and each of those has
// its own meaning below.

#include <optional>

#include "common/geo/location_fix.h"
#include "common/json.h"

namespace orbitkeeper {

inline constexpr double EARTH_RADIUS_METRES = 6371000.0;
inline constexpr int AGREEING_READINGS = 2;
/// The smallest distance two readings may be apart and still agree; also the
/// accuracy assumed for a reading that reports none.
inline constexpr double MIN_AGREEMENT_METRES = 60.0;
inline constexpr double MAX_READING_AGE_SECONDS = 30.0;
inline constexpr double DEFAULT_RADIUS_M = 200.0;
inline constexpr double MAX_RADIUS_M = 1000.0;

/// Great-circle distance in metres by the haversine formula.
double haversine_metres(double lat1, double lng1, double lat2, double lng2);

enum class SettleStatus { settled, waiting, unstable };

struct SettleResult {
  SettleStatus status = SettleStatus::waiting;
  /// The chosen fix when settled (its accuracy as cleaned: 60 when none was given).
  std::optional<LocationFix> fix;
  /// Metres between the two readings compared; absent while waiting.
  std::optional<double> metres_apart;
};

/// Whether readings (a list of objects with lat, lng, accuracyM and at, in
/// arrival order, newest last) have settled at time now (epoch seconds). Only
/// the last two usable readings are compared.
SettleResult settle(const Json& readings, double now);

/// The fence radius in metres for a reading of that accuracy.
double radius_for(const Json& accuracy_m);

/// Whether a reading of that accuracy is too vague to fence.
bool too_vague(const Json& accuracy_m);

}  // namespace orbitkeeper
