#pragma once
// What the agent asks of the device's position. Callers never wait: every
// operation answers from the cache at once and reads happen in the background.

#include <optional>
#include <string>

#include "common/geo/location_fix.h"

namespace orbitkeeper {

class LocationSource {
 public:
  virtual ~LocationSource() = default;
  /// Whether the provider runs at all (location enabled). Any thread.
  virtual bool available() const = 0;
  /// The cached fix, or nullopt (always nullopt when not available); starts a
  /// background read when one is due. Any thread.
  virtual std::optional<LocationFix> current() = 0;
  /// Seconds since the cached fix was measured, or nullopt without a fix. Any thread.
  virtual std::optional<double> fix_age() const = 0;
  /// Whether a fix is held that was measured since the last invalidation
  /// (within a small tolerance). Any thread.
  virtual bool fix_confirmed() const = 0;
  /// The cached fix with its measurement time, or nullopt; never starts a
  /// read. Any thread.
  virtual std::optional<LocationReading> reading() const = 0;
  /// Why the last read failed, or nullopt (also after an invalidation, until
  /// the read it started lands). Any thread.
  virtual std::optional<std::string> last_error() const = 0;
  /// Marks the cache as not to be vouched for, forgets the last failure (the
  /// new read answers afresh) and starts a new read; logs the reason when one
  /// is given. Does nothing when not available. Any thread.
  virtual void invalidate(const std::string& reason) = 0;
  /// Whether a read asked for by invalidate has not landed yet. Any thread.
  virtual bool refresh_pending() const = 0;
  /// Whether a new position should be reported; taking it clears it. Any thread.
  virtual bool take_update() = 0;
};

}  // namespace orbitkeeper
