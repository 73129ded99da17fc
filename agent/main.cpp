// The agent's entry: brings the agent up in a fixed order, then hands the
// thread to the scan loop.

#include <filesystem>
#include <string>
#include <vector>

#include "agent/location/no_location.h"
#include "agent/monitor.h"
#include "agent/sensing/sensing_ports.h"
#include "common/config.h"
#include "common/log.h"
#include "common/paths.h"

using namespace orbitkeeper;

int main(int argc, char** argv) {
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

  MonitorPorts ports;
  ports.log = writer;
  ports.clock = make_system_clock();
  ports.location = std::make_shared<NoLocation>(setting_flag(cfg, "enable_location", true));
  ports.wifi = make_wifi_probe();
  ports.sensing = make_sensing_ports(writer);
  Monitor monitor(cfg, std::move(ports));

  log("tray unavailable (no tray in this build)");
  log("web-view host unavailable (no web-view host in this build) — running headless (no block "
      "overlay).");
  monitor.run_loop();
  return 0;
}
