#pragma once
// Finds where this machine is, strictly enough to write the place into a rule
// the user will be held to for months: it forces a fresh read, refuses every
// measurement taken before it asked, and keeps looking until two independent
// measurements agree. Every way of failing ends in a PlaceError whose message
// is written for the person who asked.

#include <functional>
#include <stdexcept>
#include <string>

#include "agent/location/location_source.h"

namespace orbitkeeper {

/// Why no place could be found, as a sentence to show unchanged.
class PlaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace place_finder {

inline constexpr double TIMEOUT_SECONDS = 20.0;
inline constexpr double POLL_SECONDS = 0.5;

/// Blocks for up to timeout seconds reading location and returns the settled
/// fix, or throws PlaceError. say receives progress lines; sleep and now (wall
/// seconds) default to the real clock. Run it off the threads that must not
/// wait (a tray action thread).
LocationFix find(LocationSource& location, const std::function<void(const std::string&)>& say = {},
                 double timeout = TIMEOUT_SECONDS, std::function<void(double)> sleep = {},
                 std::function<double()> now = {});

}  // namespace place_finder
}  // namespace orbitkeeper
