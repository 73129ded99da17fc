#pragma once
// The port to the accessibility facility that reads a browser's address bar.

#include <string>

#include "agent/sensing/foreground_source.h"

namespace orbitkeeper {

/// What one look at the foreground window's address bar found.
struct AddressBarReading {
  enum class Outcome {
    value,        ///< text holds the bar's value, trimmed (may be empty)
    focused,      ///< the bar has keyboard focus: the user is typing, nothing was read
    absent,       ///< no editable field named address, search or url within the walk
    failed,       ///< the walk or the read failed; text says why in one line
    unavailable,  ///< the accessibility facility cannot be reached at all
  };
  Outcome status = Outcome::unavailable;
  std::string text;
};

class AddressBar {
 public:
  virtual ~AddressBar() = default;

  /// Finds the accessible window of the process that owns the foreground
  /// window (front.pid), or, when the window system names no process
  /// (pid 0), the accessible window marked active and titled front.title;
  /// walks its descendants (the window itself excluded) depth first, a few
  /// levels deep, to the first editable text whose name, lower-cased,
  /// contains "address", "search" or "url", and reads its value unless it
  /// has keyboard focus. A process that publishes no accessible tree, or no
  /// such active window, answers `failed`. Bounded in time: the walk has a
  /// time budget and the caller waits a bounded time, so a hung browser
  /// answers `failed`. Never throws. Called on the scan-loop thread, one
  /// call at a time.
  virtual AddressBarReading read_address_bar(const FrontWindow& front) = 0;
};

}  // namespace orbitkeeper
