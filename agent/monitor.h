#pragma once
// The agent's run-time state and its scan loop. Operations are grouped by
// concern; each group lives in its own monitor_*.cpp file.

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "agent/platform/power_listener.h"
#include "agent/sensing/sensing_ports.h"
#include "agent/server/server_client.h"
#include "agent/tray/tray_port.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

inline constexpr double WAKE_PROMPT_GRACE_SECONDS = 8;
inline constexpr double STILL_RECHECK_EVERY = 60;
inline constexpr double HEARTBEAT_PERIOD_SECONDS = 30;

/// Everything the Monitor reaches outside itself.
struct MonitorPorts {
  LogFn log;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<LocationSource> location;
  std::shared_ptr<WifiProbe> wifi;
  SensingPorts sensing;             ///< a null port answers its "unavailable" value
  PowerListenerFactory power;       ///< empty: power notifications unavailable
};

class Monitor {
 public:
  Monitor(Settings cfg, MonitorPorts ports);

  // Loop and gates.
  void run_loop();
  /// One pass of the loop (steps "gap" to "scan"); reference is the previous pass's start.
  void run_pass(double& reference);
  void scan_once();
  void wait_for_next_scan();
  void maybe_heartbeat();
  void note_scan_loop_success();
  double sleep_gap() const;

  // Power and session events (on the listener's thread).
  void start_power_listener();
  void on_suspend();
  void on_resume();
  void on_unlock();

  // Tray.
  void flash_tray();

  // Service replies.
  void note_mission(const std::optional<Json>& reply);
  void maybe_ask_session_mission();

  // Deregistration and disable.
  void handle_deregistered();
  bool check_disable_request();

  // Zones, breaks, domains: hooks of the loop.
  void check_declared_zones();
  bool location_hold();
  void maybe_check_break();
  bool serve_break();
  bool check_domain_visit();

  Settings cfg;
  ServerClient server;
  bool dev_mode;

  std::atomic<bool> blocking{false};
  std::atomic<double> scan_paused_until{0};
  double last_full_scan_at = 0;
  int last_screens = 1;
  bool was_gated = false;
  bool was_inactive = false;
  bool capture_lost = false;
  std::atomic<double> last_heartbeat{0};
  std::atomic<double> wake_prompt_deadline{0};
  double scan_loop_started_at;
  /// Monotonic seconds; NaN until the first successful pass.
  std::atomic<double> last_scan_loop_at{std::numeric_limits<double>::quiet_NaN()};
  /// Monotonic seconds; NaN when no floor is set.
  std::atomic<double> scan_health_floor{std::numeric_limits<double>::quiet_NaN()};
  std::shared_ptr<TrayPort> tray;
  std::unique_ptr<PowerListener> power;
  std::optional<bool> judging_needed;
  Json settings = Json::object();

 private:
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }
  bool screen_inactive();

  LogFn log_;
  std::shared_ptr<Clock> clock_;
  SensingPorts sensing_;
  PowerListenerFactory power_factory_;
};

}  // namespace orbitkeeper
