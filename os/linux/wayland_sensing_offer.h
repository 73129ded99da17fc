#pragma once
// What the compositor offers of the protocols the Wayland sensing adapters
// speak, so the agent can take another adapter at start where one is
// missing (the ScreenCast portal for capture, the accessibility tree for the
// window in front, logind for idle time).

namespace orbitkeeper {

struct WaylandSensingOffer {
  bool screencopy = false;        ///< wlr-screencopy: WlrScreencopySource works
  bool foreign_toplevel = false;  ///< wlr-foreign-toplevel-management: WlrToplevelForegroundSource
  bool idle_notify = false;       ///< ext-idle-notify or KDE's idle: WaylandIdleNotifyProbe
};

/// Asked over a connection of its own, closed before it returns; all false
/// when WAYLAND_DISPLAY is unset or no compositor answers.
WaylandSensingOffer wayland_sensing_offer();

}  // namespace orbitkeeper
