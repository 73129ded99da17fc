// The Linux agent's adapters: the session's capture, foreground window and
// idle time (X11 or Wayland, chosen once at start); Tesseract; AT-SPI;
// WebKitGTK covers; GTK dialogs and an AppIndicator tray; logind,
// NetworkManager, GeoClue and the desktop's notifications over D-Bus.

#include "agent/agent_platform.h"
#include "os/linux/address_bar_atspi.h"
#include "os/linux/cover_cpu_proc.h"
#include "os/linux/default_browser.h"
#include "os/linux/dialogs_gtk.h"
#include "os/linux/foreground_ewmh.h"
#include "os/linux/gl_renderer_egl.h"
#include "os/linux/idle_xss.h"
#include "os/linux/location_geoclue.h"
#include "os/linux/lock_dbus.h"
#include "os/linux/notifier_fdo.h"
#include "os/linux/ocr_tesseract.h"
#include "os/linux/power_logind.h"
#include "os/linux/screen_x11.h"
#include "os/linux/session_kind.h"
#include "os/linux/tray_appindicator.h"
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

  platform.sensing = x11_sensing(log);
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
