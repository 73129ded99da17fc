#pragma once
// The port to the operating system's screen-capture facility.

#include <string>
#include <vector>

#include "agent/sensing/image.h"

namespace orbitkeeper {

/// One display's pixels with its top-left corner in desktop coordinates.
struct DisplayCapture {
  int left = 0;
  int top = 0;
  Image image;
};

/// What one grab of every display gave.
struct ScreenGrab {
  enum class Outcome {
    ok,           ///< displays holds every display
    unavailable,  ///< the facility cannot be reached (no display server, no library)
    failed,       ///< the facility is there but a display could not be grabbed
  };
  Outcome status = Outcome::unavailable;
  std::string failure;                  ///< one line saying why, when not ok
  std::vector<DisplayCapture> displays; ///< empty unless ok
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;

  /// Grabs every display whole at its native pixel resolution, in the order
  /// the facility lists them, each with its desktop position. All or nothing:
  /// when any display fails the answer is `failed` with no images; without a
  /// display server it is `unavailable`. Never throws and never waits on the
  /// user. Called on the scan-loop thread, one call at a time.
  ///
  /// spare holds the images of an earlier grab, handed back so that their
  /// storage is filled again rather than allocated, zeroed and faulted in
  /// afresh every scan; any number, any sizes, possibly none.
  virtual ScreenGrab grab_displays(std::vector<Image> spare) = 0;
  ScreenGrab grab_displays() { return grab_displays({}); }
};

}  // namespace orbitkeeper
