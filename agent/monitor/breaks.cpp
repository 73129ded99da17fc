// Forced breaks. The service alone decides that one is due and keeps its
// clock; the agent learns it from any reply, keeps an absolute deadline, and
// covers every display until that deadline with the scan thread held. The
// deadline is on the monotonic clock, which counts time asleep, so sleep
// counts against the break while a wall clock set back or forward neither
// stretches nor ends it.

#include <algorithm>

#include "agent/monitor/covers.h"

namespace orbitkeeper {

void Covers::note_break(const BreakNews& reply) {
  break_warning_ = reply.meter.warn;

  if (!reply.forced_break) return;  // silence leaves a known deadline alone
  if (!*reply.forced_break) {
    break_deadline_ = 0;
    return;
  }
  long long seconds = (*reply.forced_break)->seconds_remaining;
  const std::string& message = (*reply.forced_break)->message;
  {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    break_message_ = message.empty() ? FORCED_BREAK_MESSAGE : message;
  }
  break_deadline_ = clock_->monotonic() + static_cast<double>(seconds);
}

void Covers::maybe_check_break() {
  double now = clock_->monotonic();
  if (now - last_break_check_ < PEER_CHECK_EVERY) return;
  last_break_check_ = now;
  if (std::optional<BreakNews> reply = server_.fetch_break()) note_break(*reply);
}

bool Covers::serve_break() {
  long long remaining = static_cast<long long>(break_deadline_ - clock_->monotonic());
  if (remaining <= 0) return false;
  log("Forced break: covering every screen for " + std::to_string(remaining) + "s.");
  on_break_ = true;
  hooks_.start_cover_checkin("break", std::nullopt, std::nullopt);
  hooks_.clear_card_for_cover();
  blocking_ = true;
  show_overlay();
  while (true) {
    double left = break_deadline_ - clock_->monotonic();
    if (left <= 0) break;
    clock_->sleep(std::min(0.25, left));
  }
  hide_overlay();
  on_break_ = false;
  break_deadline_ = 0;
  {
    std::lock_guard<std::mutex> lock(ladders_mutex_);
    for (auto& entry : meters_) entry.second.clear();
  }
  log("Forced break over.");
  hooks_.cover_ended();
  blocking_ = false;
  return true;
}

}  // namespace orbitkeeper
