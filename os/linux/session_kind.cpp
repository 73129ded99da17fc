#include "os/linux/session_kind.h"

#include <cstdlib>
#include <string_view>

namespace orbitkeeper {

SessionChoice choose_session(const char* wayland_display, const char* session_override) {
  const std::string_view override_value = session_override ? session_override : "";
  const std::string_view display = wayland_display ? wayland_display : "";
  if (override_value == "x11") return {SessionKind::x11, "ORBITKEEPER_SESSION=x11"};
  if (display.empty()) return {SessionKind::x11, "WAYLAND_DISPLAY is not set"};
  std::string reason = "WAYLAND_DISPLAY=" + std::string(display);
  if (!override_value.empty() && override_value != "wayland") {
    // A typo must not silently pick the other backend; say what was ignored.
    reason += " (ORBITKEEPER_SESSION=" + std::string(override_value) +
              " ignored: it takes x11 or wayland)";
  }
  return {SessionKind::wayland, reason};
}

SessionChoice session_of_environment() {
  return choose_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("ORBITKEEPER_SESSION"));
}

}  // namespace orbitkeeper
