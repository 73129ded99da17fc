// Time-budget heads-ups and the still-screen reports that let the service
// count time spent on an unchanged screen.

#include <ctime>

#include "agent/monitor/monitor.h"
#include "common/platform.h"

namespace orbitkeeper {

std::string local_date(double wall) {
  std::tm tm = local_calendar_time(static_cast<std::time_t>(wall));
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  return date;
}

void Monitor::warn_time_limit(const LimitWarning& warning) {
  std::string rule = warning.rule;
  if (rule.empty()) rule = "this";
  if (!warning.threshold || !warning.minutes_left) return;
  std::string key = rule + "|" + *warning.threshold;
  std::string today = local_date(clock_->wall());
  auto warned = limit_warned_.find(key);
  if (warned != limit_warned_.end() && warned->second == today) return;
  limit_warned_[key] = today;

  std::string minutes_text = *warning.minutes_left;
  bool last_minute = warning.minutes_left_number && *warning.minutes_left_number <= 1;
  std::string body =
      last_minute ? "About a minute left on your " + rule +
                        " budget today, then it's blocked until midnight."
                  : "About " + minutes_text + " minutes left on your " + rule + " budget today.";
  log("Time limit low: " + rule + " ~" + minutes_text + " min left — notifying.");
  deliver(notifier_.get(), "Orbitkeeper", body, "timelimit:" + key, std::nullopt, log_);
}

void Monitor::report_still_frame() {
  double now = clock_->monotonic();
  if (now - last_still_at < STILL_REPORT_EVERY) return;
  std::optional<double> idle = sensing_.idle ? sensing_.idle->seconds_since_input() : std::nullopt;
  if (idle && *idle > STILL_INPUT_IDLE_LIMIT) return;
  last_still_at = now;
  FrontWindow front = sensing_.foreground ? sensing_.foreground->front_context() : FrontWindow{};
  server.report_still(front.app, front.title, foreground_site(front));
}

}  // namespace orbitkeeper
