#pragma once
// The port to the window system's idea of the window in front.

#include <string>

namespace orbitkeeper {

/// The foreground window's owner and caption.
struct FrontWindow {
  std::string app;    ///< executable base name without extension, in its own letter case; "" when unreadable
  std::string title;  ///< the window's caption; "" when there is no foreground window
  long pid = 0;       ///< the owning process, so its accessibility tree can be found; 0 when unknown
};

class ForegroundSource {
 public:
  virtual ~ForegroundSource() = default;

  /// The application owning the foreground window and the window's title.
  /// No foreground window, no window system, or a failed lookup gives
  /// (empty, empty), the failure logged as "front window lookup failed: …";
  /// an owner that cannot be read gives an empty name beside the title.
  /// Never throws. Called on the scan-loop thread.
  virtual FrontWindow front_context() = 0;
};

}  // namespace orbitkeeper
