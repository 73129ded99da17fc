// The agent's entry: brings the agent up in a fixed order, then hands the
// thread to the scan loop.

#include <filesystem>
#include <string>
#include <vector>

#include "agent/covers/pages/sky.h"
#include "agent/covers/web_view_host.h"
#include "agent/location/no_location.h"
#include "agent/monitor/monitor.h"
#include "agent/sensing/sensing_ports.h"
#include "common/config.h"
#include "common/dotenv.h"
#include "common/log.h"
#include "common/paths.h"

using namespace orbitkeeper;

int main(int argc, char** argv) {
  load_dotenv_for_development();
  ensure_state_dir();
  for (const auto& [from, to] : migrate_legacy_state()) {
    log("Moved " + from.string() + " -> " + to.string());
  }
  LogFn writer = [](const std::string& line) { log(line); };
  if (!acquire_single_instance_lock(6.0, writer)) return 0;

  std::vector<std::string> args(argv + 1, argv + argc);
  bool dev = dev_requested(args);
  Settings cfg = load_config(dev, writer);
  std::string server_url = setting_server_url(cfg);
  log("Server: " + server_url + (dev ? " (--dev)" : ""));
  check_server_url(server_url, writer);

  std::error_code ec;
  std::filesystem::remove(stand_down_marker_path(), ec);

  // Every full-screen page draws the sky from this data; a build whose star
  // data does not parse must not start rather than raise broken covers.
  if (auto broken = check_sky_data()) {
    log(*broken);
    return 1;
  }

  // The host takes the toolkit up on the main thread before anything else
  // touches it; without a display there is none and the agent runs headless.
  std::string web_view_failure;
  std::unique_ptr<WebViewHost> host = make_web_view_host(writer, web_view_failure);

  MonitorPorts ports;
  ports.log = writer;
  ports.clock = make_system_clock();
  ports.location = std::make_shared<NoLocation>(setting_flag(cfg, "enable_location", true));
  ports.wifi = make_wifi_probe();
  ports.sensing = make_sensing_ports(writer);
  ports.web_view = host.get();
  ports.web_view_failure = web_view_failure;
  Monitor monitor(cfg, std::move(ports));

  log("tray unavailable (no tray in this build)");
  if (!host) {
    log("web-view host unavailable (" + web_view_failure +
        ") — running headless (no block overlay).");
    monitor.run_loop();
    return 0;
  }
  host->run([&monitor] { monitor.run_loop(); });
  return 0;
}
