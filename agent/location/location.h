#pragma once
// The agent's position, answered from a cache at once while reads happen on a
// background thread. Reads are due by the wall clock, so a machine that slept
// past the poll interval refreshes on its first use after waking; after an
// invalidation only a reading measured since then settles the refresh.

#include <memory>
#include <optional>
#include <string>

#include "agent/location/location_reader.h"
#include "agent/location/location_source.h"
#include "common/clock.h"
#include "common/log.h"

namespace orbitkeeper {

inline constexpr double POLL_INTERVAL_SECONDS = 60;
inline constexpr double FAILURE_BACKOFF_SECONDS = 180;
inline constexpr double FIX_TIMEOUT_SECONDS = 20;
inline constexpr double MAX_CACHED_AGE_SECONDS = 10;
inline constexpr double DESIRED_ACCURACY_METERS = 100;
inline constexpr double MOVED_THRESHOLD_METERS = 100;
inline constexpr double CACHED_READING_TOLERANCE_SECONDS = 2;
inline constexpr double UNCONFIRMED_RETRY_SECONDS = 5;

class LocationProvider final : public LocationSource {
 public:
  /// enabled is the configuration's enable_location; the reader does the
  /// platform read on the provider's "location-refresh" thread.
  LocationProvider(LogFn log, bool enabled, std::shared_ptr<LocationReader> reader,
                   std::shared_ptr<Clock> clock);
  /// Returns without waiting for a read in progress; that read's result is dropped.
  ~LocationProvider() override;
  LocationProvider(const LocationProvider&) = delete;
  LocationProvider& operator=(const LocationProvider&) = delete;

  bool available() const override;
  std::optional<LocationFix> current() override;
  std::optional<double> fix_age() const override;
  bool fix_confirmed() const override;
  std::optional<LocationReading> reading() const override;
  std::optional<std::string> last_error() const override;
  void invalidate(const std::string& reason) override;
  bool refresh_pending() const override;
  bool take_update() override;

  /// Folds a reading in as a read would (at: its measurement time, epoch
  /// seconds). Any thread.
  void push_fix(double lat, double lng, double accuracy_m, std::optional<double> at = std::nullopt);
  /// Folds a failed read in. Any thread.
  void push_error(const std::string& message);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orbitkeeper
