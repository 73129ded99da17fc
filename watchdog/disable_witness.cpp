/*
 * Counts a disable request's wait on the watchdog's own clocks. due starts a new sighting whenever
 * the request's identity differs from the one held, and takes the time already watched from a
 * recorded first sighting, or records one now. It then adds the monotonic time since that sighting
 * began. forget drops both the held sighting and the recorded one.
 */
#include "watchdog/disable_witness.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/disable_delay.h"

namespace orbitkeeper {

DisableWitness::DisableWitness(std::shared_ptr<Clock> clock, LogFn log)
    : clock_(std::move(clock)), log_(std::move(log)) {}

bool DisableWitness::due(const Json& request, double unlock_at) {
  Json identity = disable_request_identity(request);
  // A changed identity starts the count over. Example: recorded 100 s ago with a 300 s delay,
  // watched starts at 100, so due turns true 200 monotonic seconds later, once the wall clock has
  // also reached unlock_at.
  if (!sighting_ || sighting_->identity != identity) {
    const double now = clock_->wall();
    const double delay = system_disable_delay(log_);
    double watched = 0;
    if (auto seen = disable_seen_at(request)) {
      // Seen by an earlier run: the time since then counts, as far as the
      // wall clock can tell it (never below nothing).
      watched = std::max(0.0, now - *seen);
    } else {
      log_("disable request seen; it is honoured no sooner than " +
           std::to_string(static_cast<long long>(delay)) + " s from now");
      try {
        record_disable_seen(request, now);
      } catch (const std::exception& e) {
        log_(std::string("could not record the disable request: ") + e.what());
      }
    }
    sighting_ = Sighting{std::move(identity), watched, clock_->monotonic(), delay};
  }
  const double watched = sighting_->watched_before + (clock_->monotonic() - sighting_->since_monotonic);
  return clock_->wall() >= unlock_at && watched >= sighting_->delay;
}

void DisableWitness::forget() {
  sighting_.reset();
  forget_disable_seen();
}

}  // namespace orbitkeeper
