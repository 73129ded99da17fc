// Time-budget heads-ups and the still-screen reports that let the service
// count time spent on an unchanged screen.

#include <cmath>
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

namespace {

// Numbers from the service print as written: 5 as "5", 2.5 as "2.5".
std::string number_text(const Json& value) {
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (number == std::floor(number)) return std::to_string(static_cast<long long>(number));
  }
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

void Monitor::warn_time_limit(const Json& warning) {
  if (!warning.is_object()) return;
  std::string rule = json_string(warning, "rule").value_or("");
  if (rule.empty()) rule = "this";
  auto threshold = warning.find("thresholdSeconds");
  auto minutes = warning.find("minutesLeft");
  if (threshold == warning.end() || threshold->is_null() || minutes == warning.end() ||
      minutes->is_null()) {
    return;
  }
  std::string key = rule + "|" + number_text(*threshold);
  std::string today = local_date(clock_->wall());
  auto warned = _limit_warned.find(key);
  if (warned != _limit_warned.end() && warned->second == today) return;
  _limit_warned[key] = today;

  std::string minutes_text = number_text(*minutes);
  bool last_minute = minutes->is_number() && minutes->get<double>() <= 1;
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
