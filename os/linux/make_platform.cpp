// The Linux agent's adapters: the session's capture, foreground window and
// idle time (X11 or Wayland, chosen once at start); Tesseract; AT-SPI;
// WebKitGTK covers; GTK dialogs and an AppIndicator tray; logind,
// NetworkManager, GeoClue and the desktop's notifications over D-Bus.

#include "agent/agent_platform.h"
#include "os/linux/address_bar_atspi.h"
#include "os/linux/cover_cpu_proc.h"
#include "os/linux/default_browser.h"
#include "os/linux/dialogs_gtk.h"
#include "os/linux/foreground_atspi_frame.h"
#include "os/linux/foreground_ewmh.h"
#include "os/linux/foreground_wlr_toplevel.h"
#include "os/linux/gl_renderer_egl.h"
#include "os/linux/idle_logind.h"
#include "os/linux/idle_wayland_notify.h"
#include "os/linux/idle_xss.h"
#include "os/linux/location_geoclue.h"
#include "os/linux/lock_dbus.h"
#include "os/linux/notifier_fdo.h"
#include "os/linux/ocr_tesseract.h"
#include "os/linux/power_logind.h"
#include "os/linux/screen_portal_pipewire.h"
#include "os/linux/screen_wlr_screencopy.h"
#include "os/linux/screen_x11.h"
#include "os/linux/session_kind.h"
#include "os/linux/tray_appindicator.h"
#include "os/linux/wayland_sensing_offer.h"
#include "os/linux/web_view_gtk.h"
#include "os/linux/wifi_networkmanager.h"

namespace orbitkeeper {

std::optional<int> run_platform_child(const std::vector<std::string>& args) {
  // Asked for the display's GL renderer as the web-view host opens; the
  // child touches nothing of the agent's state.
  if (args.size() == 1 && args[0] == GL_RENDERER_FLAG) return print_gl_renderer();
  return std::nullopt;
}

namespace {

SensingPorts x11_sensing(const LogFn& log) {
  SensingPorts sensing;
  sensing.screen = std::make_unique<X11ScreenSource>();
  sensing.foreground = std::make_unique<EwmhForegroundSource>(log);
  sensing.idle = std::make_unique<XssIdleProbe>();
  sensing.lock = std::make_unique<DbusLockProbe>(std::make_unique<XssScreensaverProbe>());
  return sensing;
}

// wlroots compositors (sway, Hyprland, river, labwc) and KWin tell a client
// what is on screen, which window is in front and when input stops through
// their own protocols; GNOME offers none of them, so each missing one falls
// back to what every desktop has: the screen-sharing portal, the
// accessibility tree and logind.
SensingPorts wayland_sensing(const LogFn& log) {
  const WaylandSensingOffer offer = wayland_sensing_offer();
  SensingPorts sensing;
  std::string chosen;
  if (offer.screencopy) {
    sensing.screen = std::make_unique<WlrScreencopySource>();
    chosen = "capture by wlr-screencopy";
  } else {
    sensing.screen = std::make_unique<PortalPipewireScreenSource>(log);
    chosen = "capture by the screen-sharing portal";
  }
  if (offer.foreign_toplevel) {
    sensing.foreground = std::make_unique<WlrToplevelForegroundSource>(log);
    chosen += ", window in front by wlr-foreign-toplevel-management";
  } else {
    sensing.foreground = std::make_unique<AtspiFrameForegroundSource>(log);
    chosen += ", window in front from the accessibility tree's active frame";
  }
  if (offer.idle_notify) {
    sensing.idle = std::make_unique<WaylandIdleNotifyProbe>();
    chosen += ", idle time from the compositor";
  } else {
    sensing.idle = std::make_unique<LogindIdleProbe>();
    chosen += ", idle time from logind";
  }
  // No screensaver of the display server's own to ask: a lock is only ever
  // claimed on Wayland, and believed while the screen agrees.
  sensing.lock = std::make_unique<DbusLockProbe>();
  log("Wayland adapters: " + chosen);
  return sensing;
}

const char* session_name(SessionKind kind) { return kind == SessionKind::wayland ? "Wayland" : "X11"; }

}  // namespace

AgentPlatform make_platform(const LogFn& log) {
  const SessionChoice session = session_of_environment();
  log("session: " + std::string(session_name(session.kind)) + " (" + session.reason + ")");
  AgentPlatform platform;
  platform.open_web_view_host = [log](std::string& failure,
                                      const std::function<CoverPainting()>& painting) {
    return make_web_view_host(log, failure, painting);
  };
  platform.gl_renderer = [log] { return gl_renderer_of_display(log); };
  platform.cover_cpu_seconds = cover_cpu_seconds;

  platform.sensing =
      session.kind == SessionKind::wayland ? wayland_sensing(log) : x11_sensing(log);
  platform.sensing.ocr = std::make_unique<TesseractRecognizer>(log);
  platform.sensing.address_bar = std::make_unique<AtspiAddressBar>(log);

  platform.location = make_location_reader();
  platform.make_wifi_probe = [] { return make_wifi_probe(); };
  platform.power = [log](PowerHandlers handlers, std::string& failure) {
    return make_power_listener(log, std::move(handlers), failure);
  };
  platform.notifier = make_notifier(log);

  platform.make_tray_icon = [log](const TrayIconSpec& spec, std::string& failure) {
    return make_appindicator_tray_icon(spec, log, failure);
  };
  platform.dialogs = std::make_shared<GtkDialogHost>(log);
  platform.open_url = open_in_default_browser;
  return platform;
}

}  // namespace orbitkeeper
