/*
 * Tables choose_session's answers, passing the two values directly rather than through the
 * environment. A non-empty WAYLAND_DISPLAY gives Wayland, and an unset or empty one gives X11. An
 * override of x11 forces X11, but wayland cannot give Wayland without a display. Any other value,
 * including X11 in capitals, is ignored, and the reason says so.
 */
#include "os/linux/session_kind.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

struct SessionCase {
  const char* wayland_display;
  const char* session_override;
  SessionKind kind;
  const char* reason;
};

TEST(SessionKindTest, WaylandDisplayDecidesUnlessX11IsAskedFor) {
  const SessionCase cases[] = {
      {nullptr, nullptr, SessionKind::x11, "WAYLAND_DISPLAY is not set"},
      {"", nullptr, SessionKind::x11, "WAYLAND_DISPLAY is not set"},
      {"wayland-0", nullptr, SessionKind::wayland, "WAYLAND_DISPLAY=wayland-0"},
      {"wayland-0", "x11", SessionKind::x11, "ORBITKEEPER_SESSION=x11"},
      {"wayland-0", "wayland", SessionKind::wayland, "WAYLAND_DISPLAY=wayland-0"},
      // Asking for Wayland without a compositor cannot give one.
      {nullptr, "wayland", SessionKind::x11, "WAYLAND_DISPLAY is not set"},
      {"wayland-1", "X11", SessionKind::wayland,
       "WAYLAND_DISPLAY=wayland-1 (ORBITKEEPER_SESSION=X11 ignored: it takes x11 or wayland)"},
  };
  for (const SessionCase& c : cases) {
    // Labels each case by its two inputs, showing nullptr as "(unset)", since a null char pointer
    // cannot be streamed.
    SCOPED_TRACE(std::string(c.wayland_display ? c.wayland_display : "(unset)") + " / " +
                 (c.session_override ? c.session_override : "(unset)"));
    const SessionChoice choice = choose_session(c.wayland_display, c.session_override);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.reason, c.reason);
  }
}

}  // namespace
}  // namespace orbitkeeper
