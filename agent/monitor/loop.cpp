// The scan loop: wake detection, heartbeat timing, the pass and the wait.

#include <cmath>
#include <exception>

#include "agent/monitor/monitor.h"

namespace orbitkeeper {

double Monitor::scan_interval() const {
  double seconds = setting_number(cfg, "scan_interval", 10);
  return std::isfinite(seconds) && seconds > 0 ? seconds : 10;
}

double Monitor::sleep_gap() const { return std::max(60.0, 4 * scan_interval()); }

void Monitor::run_loop() {
  log("Orbitkeeper monitor started.");
  report_status(notifier_.get(), log_);
  start_power_listener();
  // A probe that hears network changes asks for a heartbeat at once; the
  // heartbeat reads the new name and re-reads the position.
  if (wifi_) wifi_->watch_changes([this] { last_heartbeat = 0; });
  if (dev_mode) {
    log("Dev mode (" + server.base_url +
        "): overlay carries a fast-forward button, on cooldowns and forced breaks alike.");
  }
  double reference = clock_->monotonic();
  if (location_) location_->invalidate("monitor start");
  wake_prompt_deadline = reference + WAKE_PROMPT_GRACE_SECONDS;
  while (true) {
    run_pass(reference);
  }
}

void Monitor::run_pass(double& reference) {
  // The monotonic clock counts time asleep, so a suspend shows as a gap; a
  // wall clock set back or forward is no sleep and shows as none.
  double now = clock_->monotonic();
  double gap = now - reference;
  reference = now;
  if (gap > sleep_gap()) {
    scan_health_floor = now;
    if (location_) {
      location_->invalidate("woke after " + std::to_string(static_cast<long long>(gap)) +
                                  "s asleep");
    }
    last_heartbeat = 0;
    wake_prompt_deadline = now + WAKE_PROMPT_GRACE_SECONDS;
  }
  try {
    maybe_heartbeat();
    if (server.is_logged_in()) zones_.check_declared_zones();
    check_disable_request();
    if (covers_.serve_break()) {
      reference = clock_->monotonic();
      scan_health_floor = clock_->monotonic();
      return;  // the next pass starts at once
    }
    scan_once();
    note_scan_loop_success();
  } catch (const std::exception& e) {
    log(std::string("scan error: ") + e.what());
  } catch (...) {
    log("scan error: unknown failure");
  }
  wait_for_next_scan();
}

void Monitor::wait_for_next_scan() {
  double deadline = clock_->monotonic() + scan_interval();
  while (true) {
    double left = deadline - clock_->monotonic();
    if (left <= 0) return;
    clock_->sleep(std::min(1.0, left));
    if (blocking) continue;
    try {
      check_domain_visit();
    } catch (const std::exception& e) {
      log(std::string("Domain check failed: ") + e.what());
    }
  }
}

void Monitor::note_scan_loop_success() {
  double now = clock_->monotonic();
  bool first = std::isnan(last_scan_loop_at.load());
  last_scan_loop_at = now;
  server.last_scan_loop_at = now;
  if (first) last_heartbeat = 0;
}

void Monitor::maybe_heartbeat() {
  if (!server.is_logged_in()) return;
  double now = clock_->monotonic();
  bool moved = location_ && location_->take_update();
  if (wake_prompt_deadline > 0 && now >= wake_prompt_deadline) last_heartbeat = 0;
  bool due = last_heartbeat == 0 || now - last_heartbeat >= HEARTBEAT_PERIOD_SECONDS;
  if (!due && !moved) return;
  last_heartbeat = now;
  if (std::optional<ReplyNews> reply = server.heartbeat()) note_mission(*reply);
  if (server.deregistered) {
    handle_deregistered();
    return;
  }
  if (wake_prompt_deadline > 0) {
    bool pending = location_ && location_->refresh_pending();
    if (pending && now < wake_prompt_deadline) return;
    wake_prompt_deadline = 0;
  }
  missions_.maybe_ask_session_mission();
}

void Monitor::start_power_listener() {
  std::string failure = "no power notifications on this platform";
  std::unique_ptr<PowerListener> listener;
  if (power_factory_) {
    failure.clear();
    // Locks need no handler: the scan's own lock probe sees them.
    PowerHandlers handlers{[this] { on_suspend(); }, [this] { on_resume(); }, nullptr,
                           [this] { on_unlock(); }};
    try {
      listener = power_factory_(handlers, failure);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (!listener) {
    log("power notifications unavailable (" + failure +
        ") — using wall-clock wake detection only.");
    return;
  }
  if (!listener->start()) {
    log("power listener did not start — using wall-clock wake detection only.");
    return;
  }
  power = std::move(listener);
}

void Monitor::on_suspend() { log("suspending — the session mission keeps its own clock"); }

void Monitor::on_resume() {
  if (location_) location_->invalidate("resumed from sleep");
  last_heartbeat = 0;
  wake_prompt_deadline = clock_->monotonic() + WAKE_PROMPT_GRACE_SECONDS;
}

void Monitor::on_unlock() {
  if (location_) location_->invalidate("session unlocked");
  last_heartbeat = 0;
  wake_prompt_deadline = clock_->monotonic() + WAKE_PROMPT_GRACE_SECONDS;
}

}  // namespace orbitkeeper
