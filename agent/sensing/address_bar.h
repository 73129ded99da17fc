#pragma once
// The port to the accessibility facility that reads a browser's address bar.

#include <string>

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

  /// Walks the foreground window's accessible descendants (the window itself
  /// excluded) depth first, at most 6 levels, to the first editable text
  /// whose name, lower-cased, contains "address", "search" or "url", and reads
  /// its value unless it has keyboard focus. Bounded in time: every call to
  /// the facility has a short time-out, so a hung browser answers `failed`.
  /// Never throws. Called on the scan-loop thread, one call at a time.
  virtual AddressBarReading read_address_bar() = 0;
};

}  // namespace orbitkeeper
