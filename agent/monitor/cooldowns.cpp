// Cooldown covers: the two escalation ladders, the cover's length, raising
// and lowering the cover, and the grace period after it.

#include <algorithm>
#include <cmath>

#include "agent/monitor/covers.h"

namespace orbitkeeper {

std::vector<double> Covers::ladder(const std::string& name) const {
  std::lock_guard<std::mutex> lock(ladders_mutex_);
  auto it = meters_.find(name);
  return it == meters_.end() ? std::vector<double>{} : it->second;
}

std::optional<double> Covers::usable_length(std::optional<double> seconds,
                                            const std::string& source) {
  if (!seconds || (std::isfinite(*seconds) && *seconds >= 0)) return seconds;
  log("cover length refused (" + source + " " + seconds_text(*seconds) + ")");
  return std::nullopt;
}

double Covers::cooldown_length(const std::string& reason, const std::optional<std::string>& meter,
                               std::optional<double> given_seconds, double now) {
  std::optional<double> length = usable_length(given_seconds, "given");
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    if (meter == "block" && !length) length = server_block_seconds_;
    server_block_seconds_.reset();
  }

  size_t count = 0;
  if (meter) {
    double window = setting_number(cfg_, "break_window", 1800);
    std::lock_guard<std::mutex> lock(ladders_mutex_);
    auto& stamps = meters_[*meter];
    std::erase_if(stamps, [&](double at) { return now - at > window; });
    stamps.push_back(now);
    count = stamps.size();
  }
  log("COOLDOWN triggered (" + reason + "). meter=" + meter.value_or("None") + " " +
      std::to_string(count) + " on this ladder in window.");
  if (length && *length != 0) return *length;
  auto configured = [&](const std::string& key, double fallback) {
    return usable_length(setting_number(cfg_, key, fallback), key).value_or(fallback);
  };
  if (meter && count == 1) return configured("cooldown_first_seconds", 30);
  return configured("cooldown_seconds", 60);
}

std::optional<std::string> Covers::encode_frame(const ServiceFrame& frame) {
  try {
    return frame.base64();
  } catch (const std::exception& e) {
    log(std::string("could not keep the blocked frame for a challenge: ") + e.what());
    return std::nullopt;
  }
}

void Covers::trigger_cooldown(const std::string& reason, const std::optional<std::string>& meter,
                              const std::optional<std::string>& rule,
                              const std::optional<std::string>& keyword,
                              const std::optional<std::string>& activity,
                              const std::optional<std::string>& log_id, const ServiceFrame* frame,
                              std::optional<double> cooldown_seconds) {
  if (serve_break()) return;  // a pending forced break takes this infraction's place
  double raised_at = clock_->monotonic();
  double length = cooldown_length(reason, meter, cooldown_seconds, raised_at);
  current_cooldown_seconds_ = length;

  CoverContext context;
  if (meter) context.ladder_stamp = raised_at;
  if (break_warning_) {
    context.note = "Heads up: one more block and every device on this account takes a ten-minute "
                   "break.";
  }
  context.meter = meter;
  context.reason = reason;
  context.rule = rule;
  context.keyword = keyword;
  context.activity = activity;
  context.log_id = log_id;
  if (frame != nullptr) context.frame = encode_frame(*frame);
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    context.serial = cover_.serial + 1;
    cover_ = context;
    cover_up_ = true;
    cooldown_deadline_ = clock_->monotonic() + length;
  }
  hooks_.start_cover_checkin("block", log_id,
                             meter == "mission" ? hooks_.running_mission_id() : std::nullopt);
  hooks_.clear_card_for_cover();
  blocking_ = true;

  std::string source_kind = "rule";
  std::optional<std::string> mission_id;
  if (meter == "mission") {
    source_kind = "mission";
    mission_id = hooks_.running_mission_id();
  } else if (keyword) {
    source_kind = "keyword";
  } else if (!meter) {
    source_kind = "timelimit";
  }
  // The report and the clear share one ordered stream, so the service never
  // hears a block cleared before it heard of it.
  server_.in_order("cover-reports", [=](ServerClient& client) {
    client.report_blocking(length, source_kind, std::nullopt, mission_id, reason);
  });

  show_overlay();
  wait_cooldown();
  {
    // From here a verdict on this cover's appeal changes nothing.
    std::lock_guard<std::mutex> lock(cover_mutex_);
    cover_up_ = false;
  }
  hide_overlay();
  server_.in_order("cover-reports", [](ServerClient& client) { client.clear_blocking(); });

  hooks_.cover_ended();
  blocking_ = false;
}

void Covers::wait_cooldown() {
  if (cooldown_deadline_ == 0) cooldown_deadline_ = clock_->monotonic() + current_cooldown_seconds_;
  while (true) {
    double left = cooldown_deadline_ - clock_->monotonic();
    if (left <= 0) return;
    clock_->sleep(std::min(0.25, left));
  }
}

void Covers::fast_forward() {
  if (!dev_mode_ || !blocking_) return;
  double soon = clock_->monotonic() + DEV_FAST_FORWARD_SECONDS;
  std::string seconds = std::to_string(DEV_FAST_FORWARD_SECONDS);
  if (break_deadline_ != 0) {
    break_deadline_ = std::min(break_deadline_.load(), soon);
    log("Fast-forwarded the forced break to " + seconds + "s.");
    return;
  }
  cooldown_deadline_ = std::min(cooldown_deadline_.load(), soon);
  log("Fast-forwarded cooldown to " + seconds + "s.");
}

void Covers::set_server_block_seconds(std::optional<double> seconds) {
  std::lock_guard<std::mutex> lock(cover_mutex_);
  server_block_seconds_ = seconds;
}

std::optional<double> Covers::server_block_seconds() const {
  std::lock_guard<std::mutex> lock(cover_mutex_);
  return server_block_seconds_;
}

}  // namespace orbitkeeper
