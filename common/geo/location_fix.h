#pragma once
// A measured position, as the agent reads it and the position rules judge it.

#include <optional>

namespace orbitkeeper {

struct LocationFix {
  double lat = 0;
  double lng = 0;
  double accuracy_m = 0;  ///< 0 when the platform gives no accuracy
};

/// A fix with the wall-clock time it was measured at (epoch seconds), which
/// travels apart from the fix; nullopt when the platform gave no time.
struct LocationReading {
  LocationFix fix;
  std::optional<double> at;
};

}  // namespace orbitkeeper
