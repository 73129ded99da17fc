#pragma once
// One read of the device's position from the platform's locator. The
// location provider calls it on its own background thread; nothing else waits
// on it.

#include <memory>
#include <optional>
#include <string>

#include "agent/location/location_source.h"

namespace orbitkeeper {

struct LocationReadResult {
  /// The reading with its measurement time, or nullopt when the read failed.
  std::optional<LocationReading> reading;
  /// Why the read failed, written for the heartbeat and the log; empty on success.
  std::string error;
};

class LocationReader {
 public:
  virtual ~LocationReader() = default;
  /// Reads one position, giving up after about timeout_seconds. Blocks; never
  /// throws. Called on the provider's "location-refresh" thread only, one call
  /// at a time.
  virtual LocationReadResult read_fix_once(double timeout_seconds) = 0;
};

}  // namespace orbitkeeper
