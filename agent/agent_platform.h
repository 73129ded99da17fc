#pragma once
// The set of ports the agent runs with, and the one function per operating
// system that builds it. The adapter folder of each operating system defines
// make_platform() and makes its choice of adapters there (a session type, a
// facility that one desktop lacks); the agent's start-up wires what it gets
// and names no adapter. Tests build fakes of the single ports instead.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/covers/web_view_host.h"
#include "agent/location/location_reader.h"
#include "agent/monitor/power_listener.h"
#include "agent/notifications/notifier.h"
#include "agent/sensing/sensing_ports.h"
#include "agent/service/wifi_probe.h"
#include "agent/tray/dialog_host.h"
#include "agent/tray/tray_icon.h"
#include "common/log.h"

namespace orbitkeeper {

struct AgentPlatform {
  /// Opens the web-view host on the calling thread, which must be the main
  /// thread; the contract of make_web_view_host (covers/web_view_host.h).
  std::function<std::unique_ptr<WebViewHost>(std::string& failure,
                                             const std::function<CoverPainting()>& painting)>
      open_web_view_host;
  /// The display's GL renderer, by which the covers choose their painting;
  /// nullopt when there is none or it cannot be asked (logged). Any thread.
  std::function<std::optional<std::string>()> gl_renderer;
  /// CPU seconds the covers' work has used so far; nullopt when unreadable.
  std::function<std::optional<double>()> cover_cpu_seconds;
  /// Screen, foreground, address bar, idle and lock adapters; its ocr is the
  /// bare recognition engine, which the agent wraps in its caches.
  SensingPorts sensing;
  std::shared_ptr<LocationReader> location;
  /// Makes the Wi-Fi probe. A probe may start watching the network as it is
  /// made, so the agent makes it at its turn in start-up.
  std::function<std::shared_ptr<WifiProbe>()> make_wifi_probe;
  PowerListenerFactory power;
  std::unique_ptr<Notifier> notifier;
  TrayIconFactory make_tray_icon;
  std::shared_ptr<DialogHost> dialogs;
  /// Opens a link in the default browser; nullopt once it started, else why not.
  std::function<std::optional<std::string>(const std::string&)> open_url;
};

/// When the program was started as one of the agent's own helper children
/// (arguments it alone passes), does that child's work and answers its exit
/// code; nullopt for every other start.
std::optional<int> run_platform_child(const std::vector<std::string>& args);

/// The adapters of this operating system and session. Cheap: each adapter
/// reaches its facility on first use (or when its maker is called) and
/// answers its port's "unavailable" value when the facility is missing.
AgentPlatform make_platform(const LogFn& log);

}  // namespace orbitkeeper
