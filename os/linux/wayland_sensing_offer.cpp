/*
 * Connects to the compositor and records which of the screencopy, foreign-toplevel and
 * idle-notification protocols it advertises; when no connection can be made, every flag keeps its
 * false default.
 */
#include "os/linux/wayland_sensing_offer.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "os/linux/wayland_display.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace orbitkeeper {

WaylandSensingOffer wayland_sensing_offer() {
  WaylandSensingOffer offer;
  const std::unique_ptr<WaylandDisplay> display = WaylandDisplay::connect();
  if (!display) return offer;
  offer.screencopy = display->offers(zwlr_screencopy_manager_v1_interface);
  offer.foreign_toplevel = display->offers(zwlr_foreign_toplevel_manager_v1_interface);
  // Either idle protocol is enough: a compositor that offers only the KDE one still counts as
  // offering idle notification.
  offer.idle_notify = display->offers(ext_idle_notifier_v1_interface) ||
                      display->offers(org_kde_kwin_idle_interface);
  return offer;
}

}  // namespace orbitkeeper
