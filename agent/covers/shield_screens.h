#pragma once
// Matching cover windows to displays: a window lives only while its display
// keeps both its identity and its geometry, so a display that is added,
// removed, resized, moved or rescaled gets a freshly rendered window.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/covers/web_view_host.h"

namespace orbitkeeper {

/// A display's rectangle and scale as a window was made for it.
struct ScreenGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;

  bool operator==(const ScreenGeometry&) const = default;
};

/// A display, or nullopt for the absent display: the host's default
/// placement, used when the host lists no displays.
using Screen = std::optional<DisplayInfo>;

/// The display's geometry; the absent display has none.
std::optional<ScreenGeometry> screen_geometry(const Screen& display);

/// The key of a display's window: "default" for the absent display, "device:"
/// and the system's name when it gives one (it survives another display
/// moving the desktop's coordinates), else "geometry:" with x, y, width,
/// height and scale.
std::string screen_identifier(const Screen& display);

/// One cover window with the geometry its display had when it was made.
struct Surface {
  WindowId window = 0;
  std::optional<ScreenGeometry> geometry;
};

/// Display identity to its window.
using Surfaces = std::map<std::string, Surface>;

/// Brings surfaces in line with displays: closes the window of every display
/// that is gone or whose geometry changed, then creates one for every display
/// without a window (create_surface answers 0 when it could not, and that
/// display stays without one). A later display with an equal identity
/// replaces an earlier one. Windows are touched only through the two
/// functions, so this runs without a host.
void reconcile_screens(Surfaces& surfaces, const std::vector<Screen>& displays,
                       const std::function<WindowId(const Screen&)>& create_surface,
                       const std::function<void(WindowId)>& close_surface);

}  // namespace orbitkeeper
