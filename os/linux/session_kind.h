#pragma once
// Which kind of desktop session the agent runs in, and so which adapters it
// takes: the X11 ones or the Wayland ones. Decided once at start; the cover
// windows' toolkit backend and every sensing adapter follow the same choice,
// so a cover is never an X11 window above a Wayland capture or the reverse.

#include <string>

namespace orbitkeeper {

enum class SessionKind { x11, wayland };

struct SessionChoice {
  SessionKind kind = SessionKind::x11;
  std::string reason;  ///< one line for the log: what decided it
};

/// wayland_display and session_override are the values of WAYLAND_DISPLAY and
/// ORBITKEEPER_SESSION, null when unset. ORBITKEEPER_SESSION=x11 keeps a
/// Wayland desktop's XWayland session (for a desktop whose Wayland support
/// fails); without a Wayland display the session is X11.
SessionChoice choose_session(const char* wayland_display, const char* session_override);

/// The choice for this process's environment.
SessionChoice session_of_environment();

}  // namespace orbitkeeper
