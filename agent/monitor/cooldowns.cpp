// Cooldown covers: the two escalation ladders, the cover's length, raising
// and lowering the cover, and the grace period after it.

#include <algorithm>
#include <cmath>

#include "agent/monitor/monitor.h"
#include "agent/sensing/image_ops.h"
#include "common/base64.h"
#include "agent/server/downscale.h"

namespace orbitkeeper {

std::vector<double> Monitor::ladder(const std::string& name) const {
  std::lock_guard<std::mutex> lock(ladders_mutex_);
  auto it = meters_.find(name);
  return it == meters_.end() ? std::vector<double>{} : it->second;
}

Monitor::CoverContext Monitor::cover_context() const {
  std::lock_guard<std::mutex> lock(cover_mutex_);
  return cover_;
}

double Monitor::cooldown_length(const std::string& reason, const std::optional<std::string>& meter,
                                std::optional<double> given_seconds) {
  std::optional<double> length = given_seconds;
  if (meter == "block" && !length) length = server_block_seconds;
  server_block_seconds.reset();

  size_t count = 0;
  if (meter) {
    double now = clock_->wall();
    double window = setting_number(cfg, "break_window", 1800);
    std::lock_guard<std::mutex> lock(ladders_mutex_);
    auto& stamps = meters_[*meter];
    std::erase_if(stamps, [&](double at) { return now - at > window; });
    stamps.push_back(now);
    count = stamps.size();
  }
  log("COOLDOWN triggered (" + reason + "). meter=" + meter.value_or("None") + " " +
      std::to_string(count) + " on this ladder in window.");
  if (length && *length != 0) return *length;
  if (meter && count == 1) return setting_number(cfg, "cooldown_first_seconds", 30);
  return setting_number(cfg, "cooldown_seconds", 60);
}

int Monitor::jpeg_quality() const {
  return static_cast<int>(setting_number(cfg, "haiku_jpeg_quality", 45));
}

std::optional<std::string> Monitor::encode_frame(const Image& frame) {
  try {
    Image small = downscale_for_classifier(frame, cfg, last_screens);
    return base64_encode(encode_jpeg(small, jpeg_quality()));
  } catch (const std::exception& e) {
    log(std::string("could not keep the blocked frame for a challenge: ") + e.what());
    return std::nullopt;
  }
}

void Monitor::trigger_cooldown(const std::string& reason, const std::optional<std::string>& meter,
                               const std::optional<std::string>& rule,
                               const std::optional<std::string>& keyword,
                               const std::optional<std::string>& activity,
                               const std::optional<std::string>& log_id, const Image* frame,
                               std::optional<double> cooldown_seconds) {
  if (serve_break()) return;  // a pending forced break takes this infraction's place
  double length = cooldown_length(reason, meter, cooldown_seconds);
  current_cooldown_seconds = length;

  CoverContext context;
  if (break_warning) {
    context.note = "Heads up: one more block and every device on this account takes a ten-minute "
                   "break.";
  }
  context.reason = reason;
  context.rule = rule;
  context.keyword = keyword;
  context.activity = activity;
  context.log_id = log_id;
  if (frame != nullptr) context.frame = encode_frame(*frame);
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    current_meter = meter;
    cover_ = context;
  }
  blocking = true;

  std::string source_kind = "rule";
  std::optional<std::string> mission_id;
  if (meter == "mission") {
    source_kind = "mission";
    if (mission.is_object()) {
      if (auto id = mission.find("id"); id != mission.end() && !id->is_null()) {
        mission_id = id->is_string() ? id->get<std::string>() : id->dump();
      }
    }
  } else if (keyword) {
    source_kind = "keyword";
  } else if (!meter) {
    source_kind = "timelimit";
  }
  server.in_background("block-report", [=](ServerClient& client) {
    client.report_blocking(length, source_kind, std::nullopt, mission_id, reason);
  });

  cooldown_deadline = clock_->wall() + length;
  show_overlay();
  wait_cooldown();
  hide_overlay();
  server.in_background("block-clear", [](ServerClient& client) { client.clear_blocking(); });

  prev_hash.reset();
  scan_paused_until = clock_->wall() + setting_number(cfg, "post_block_grace_seconds", 30);
  blocking = false;
}

void Monitor::wait_cooldown() {
  if (cooldown_deadline == 0) cooldown_deadline = clock_->wall() + current_cooldown_seconds;
  while (true) {
    double left = cooldown_deadline - clock_->wall();
    if (left <= 0) return;
    clock_->sleep(std::min(0.25, left));
  }
}

void Monitor::fast_forward() {
  if (!is_privileged() || !blocking) return;
  double soon = clock_->wall() + DEV_FAST_FORWARD_SECONDS;
  std::string seconds = std::to_string(DEV_FAST_FORWARD_SECONDS);
  if (break_deadline != 0) {
    break_deadline = std::min(break_deadline.load(), soon);
    log("Fast-forwarded the forced break to " + seconds + "s.");
    return;
  }
  cooldown_deadline = std::min(cooldown_deadline.load(), soon);
  log("Fast-forwarded cooldown to " + seconds + "s.");
}

}  // namespace orbitkeeper
