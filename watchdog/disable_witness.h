#pragma once
// The watchdog's own count of a disable request's wait on a managed install.
// The user writes the request, unlock time and all, so the watchdog carries
// it out only once it has itself seen the same request for the whole delay:
// no earlier than max(unlock_at, first seen + delay). The first sighting is
// kept in root's folder so a restart does not begin the wait again; while the
// watchdog runs, the wait is counted on the monotonic clock, so a wall clock
// set back does not lengthen it and one set forward does not shorten it.

#include <memory>
#include <optional>

#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

class DisableWitness {
 public:
  DisableWitness(std::shared_ptr<Clock> clock, LogFn log);

  /// Whether request, whose unlock time is unlock_at, may be carried out now:
  /// the wall clock has reached unlock_at, and the request has been watched
  /// for the system delay (system_disable_delay). A request not seen before
  /// is recorded now.
  bool due(const Json& request, double unlock_at);

  /// There is no request: forgets the sighting, so a new one waits afresh.
  void forget();

 private:
  struct Sighting {
    Json identity;             ///< disable_request_identity of the request
    double watched_before;     ///< seconds seen before this process took it up
    double since_monotonic;    ///< when this process took it up
    double delay;
  };

  std::shared_ptr<Clock> clock_;
  LogFn log_;
  std::optional<Sighting> sighting_;
};

}  // namespace orbitkeeper
