// The agent's entry: brings the agent up in a fixed order, then hands the
// thread to the scan loop.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/agent_platform.h"
#include "agent/covers/late_web_view_host.h"
#include "agent/covers/paced_web_view_host.h"
#include "agent/covers/pages/sky.h"
#include "agent/location/location.h"
#include "agent/location/place_finder.h"
#include "agent/monitor/monitor.h"
#include "agent/run_guarded.h"
#include "agent/sensing/banded_text_recognizer.h"
#include "agent/sensing/cached_text_recognizer.h"
#include "agent/tray/tray_app.h"
#include "agent/tray/tray_start.h"
#include "common/autostart.h"
#include "common/config.h"
#include "common/dotenv.h"
#include "common/log.h"
#include "common/paths.h"

using namespace orbitkeeper;

namespace {

// Hands the tray what it reads of the running scan loop and its actions.
void attach_tray(TrayApp& tray, Monitor& monitor, std::shared_ptr<LocationProvider> location) {
  MonitorLink link;
  link.liveness = [&monitor] {
    ScanLiveness live;
    live.attached = true;
    live.blocking = monitor.blocking.load();
    live.started_at = monitor.scan_loop_started_at;
    const double last = monitor.last_scan_loop_at.load();
    if (!std::isnan(last)) live.last_scan = last;
    const double floor = monitor.scan_health_floor.load();
    if (!std::isnan(floor)) live.floor = floor;
    return live;
  };
  link.set_scan_health_floor = [&monitor](double at) { monitor.scan_health_floor = at; };
  link.find_place = [location =
                         std::move(location)](const std::function<void(const std::string&)>& say) {
    return place_finder::find(*location, say);
  };
  link.switch_mission = [&monitor] { monitor.missions().show_session_overlay(true); };
  tray.attach_monitor(std::move(link));
}

int run_agent(const std::vector<std::string>& args, const LogFn& writer) {
  load_dotenv_for_development();
  ensure_state_dir();
  if (!acquire_single_instance_lock(6.0, writer)) return 0;

  bool dev = dev_requested(args);
  Settings cfg = load_config(dev, writer);
  std::string server_url = setting_server_url(cfg);
  // Only a development run names its service: the production address is
  // the same on every machine and says nothing.
  if (dev) log("Server: " + server_url + " (--dev)");
  check_server_url(server_url, writer);

  std::error_code ec;
  std::filesystem::remove(stand_down_marker_path(), ec);

  // Every full-screen page draws the sky from this data; a build whose star
  // data does not parse must not start rather than raise broken covers.
  if (auto broken = check_sky_data()) {
    log(*broken);
    return EXIT_FAILED;
  }

  AgentPlatform platform = make_platform(writer);

  // The host takes the toolkit up on the main thread before anything else
  // touches it. Without a display yet the agent runs headless, and the main
  // thread keeps trying, so covers return as soon as a display answers. How
  // covers paint is decided as the host first opens, by the display's GL
  // renderer or the variable that overrides it, and the covers made through
  // it pace their sky to fit.
  std::shared_ptr<Clock> clock = make_system_clock();
  const char* rendering = std::getenv(COVER_RENDERING_VARIABLE);
  CoverPaintingDecision painting(platform.gl_renderer,
                                 rendering != nullptr ? std::optional<std::string>(rendering) : std::nullopt,
                                 writer);
  LateWebViewHost host(
      [&platform, &painting](std::string& failure) {
        return platform.open_web_view_host(failure, [&painting] { return painting.painting(); });
      },
      clock, writer);
  CoverPacingPorts pacing;
  pacing.log = writer;
  pacing.clock = clock;
  pacing.painting = [&painting] { return painting.painting(); };
  pacing.cpu_seconds = platform.cover_cpu_seconds;
  PacedWebViewHost covers(host, std::move(pacing));

  MonitorPorts ports;
  ports.log = writer;
  ports.clock = clock;
  auto location = std::make_shared<LocationProvider>(
      writer, setting_flag(cfg, "enable_location", true), platform.location, clock);
  ports.location = location;
  ports.wifi = platform.make_wifi_probe();
  ports.power = platform.power;
  ports.notifier = std::move(platform.notifier);
  ports.sensing = std::move(platform.sensing);
  // A still display is answered whole from the first cache; a changed one is
  // read band by band, re-reading only the bands whose pixels are new.
  ports.sensing.ocr = std::make_unique<CachedTextRecognizer>(
      std::make_unique<BandedTextRecognizer>(std::move(ports.sensing.ocr)));
  ports.web_view = &covers;
  Monitor monitor(cfg, std::move(ports));

  std::shared_ptr<TrayApp> tray = initialize_tray(
      [&] {
        TrayPorts tray_ports;
        tray_ports.log = writer;
        tray_ports.clock = clock;
        tray_ports.web_view = &covers;
        tray_ports.make_icon = platform.make_tray_icon;
        tray_ports.dialogs = platform.dialogs;
        tray_ports.open_url = platform.open_url;
        tray_ports.restart_agent = [] { return restart_agent_task().ok; };
        tray_ports.image_folder = ensure_state_dir() / "tray";
        return std::make_shared<TrayApp>(cfg, std::move(tray_ports));
      },
      writer);
  if (tray) attach_tray(*tray, monitor, location);
  monitor.tray = tray;

  // The loop ends the process itself on every way out it knows (a due disable
  // request); when it comes back at all, something failed.
  int code = EXIT_FAILED;
  covers.run([&] {
    // The icon and the dialogs live on the GTK thread, which is up by now
    // when there is a display at all.
    if (tray) start_tray(*tray, writer);
    code = run_guarded("scan loop", [&] {
      monitor.run_loop();
      return EXIT_FAILED;
    }, writer);
  });
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> child = run_platform_child(args)) return *child;
  LogFn writer = [](const std::string& line) { log(line); };
  return run_guarded("Orbitkeeper", [&] { return run_agent(args, writer); }, writer);
}
