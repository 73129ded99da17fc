#include "agent/covers/shield_screens.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace orbitkeeper {

std::optional<ScreenGeometry> screen_geometry(const Screen& display) {
  if (!display) return std::nullopt;
  return ScreenGeometry{display->x, display->y, display->width, display->height, display->scale};
}

std::string screen_identifier(const Screen& display) {
  if (!display) return "default";
  if (!display->device_name.empty()) return "device:" + display->device_name;
  std::ostringstream key;
  key << "geometry:" << display->x << "," << display->y << "," << display->width << ","
      << display->height << "," << display->scale;
  return key.str();
}

void reconcile_screens(Surfaces& surfaces, const std::vector<Screen>& displays,
                       const std::function<WindowId(const Screen&)>& create_surface,
                       const std::function<void(WindowId)>& close_surface) {
  // Kept in the system's order, so windows are made display by display.
  std::vector<std::pair<std::string, Screen>> wanted;
  for (const Screen& display : displays) {
    const std::string key = screen_identifier(display);
    const auto same = std::find_if(wanted.begin(), wanted.end(),
                                   [&](const auto& entry) { return entry.first == key; });
    if (same != wanted.end()) {
      same->second = display;
    } else {
      wanted.emplace_back(key, display);
    }
  }

  for (auto it = surfaces.begin(); it != surfaces.end();) {
    const auto display = std::find_if(wanted.begin(), wanted.end(),
                                      [&](const auto& entry) { return entry.first == it->first; });
    if (display == wanted.end() || screen_geometry(display->second) != it->second.geometry) {
      close_surface(it->second.window);
      it = surfaces.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [key, display] : wanted) {
    if (surfaces.count(key) != 0) continue;
    const WindowId window = create_surface(display);
    if (window != 0) surfaces[key] = Surface{window, screen_geometry(display)};
  }
}

}  // namespace orbitkeeper
