#include "agent/monitor/monitor.h"

#include "agent/sensing/keywords.h"

namespace orbitkeeper {

Monitor::Monitor(Settings settings_map, MonitorPorts ports)
    : cfg(settings_map),
      server(settings_map, ServerClientPorts{ports.log, ports.clock, ports.location, ports.wifi}),
      dev_mode(resolve_dev_mode(settings_map)),
      scan_loop_started_at(ports.clock->monotonic()),
      log_(std::move(ports.log)),
      clock_(std::move(ports.clock)),
      sensing_(std::move(ports.sensing)),
      power_factory_(std::move(ports.power)),
      notifier_(std::move(ports.notifier)),
      unregister_agent_(std::move(ports.unregister_agent)),
      exit_process_(std::move(ports.exit_process)) {
  current_cooldown_seconds = setting_number(cfg, "cooldown_seconds", 60);
  keywords = KeywordList::from_defaults(load_default_blacklist(log_));
  block_overlay = std::make_unique<Shield>(log_, ports.web_view, ports.web_view_failure);
  if (sensing_.address_bar) {
    site_lookup_ = std::make_unique<SiteLookup>(*sensing_.address_bar, clock_, log_);
  }
}

Monitor::~Monitor() {
  block_overlay.reset();  // stops its display-refresh thread, which builds pages from our state
  server.await_background();
}

void Monitor::flash_tray() {
  if (!tray) return;
  try {
    tray->flash_capture();
  } catch (...) {
    // The tray's blink is cosmetic; its failures never reach the scan.
  }
}

bool Monitor::screen_inactive() { return sensing_.lock && sensing_.lock->is_screensaver_or_locked(); }

}  // namespace orbitkeeper
