// Forced breaks. The service alone decides that one is due and keeps its
// clock; the agent learns it from any reply, keeps an absolute deadline, and
// covers every display until that deadline with the scan thread held. The
// deadline is on the monotonic clock, which counts time asleep, so sleep
// counts against the break while a wall clock set back or forward neither
// stretches nor ends it.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "agent/monitor/covers.h"

namespace orbitkeeper {

namespace {

// The whole seconds of a break's secondsRemaining: a number has its fraction
// dropped; text counts only when it is a whole number; anything else is 0,
// which means no break.
long long whole_seconds(const Json& value) {
  if (value.is_number()) {
    double seconds = value.get<double>();
    if (!std::isfinite(seconds)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(seconds), -1e12, 1e12));
  }
  if (!value.is_string()) return 0;
  const std::string& text = value.get_ref<const std::string&>();
  std::size_t start = text.find_first_not_of(" \t");
  std::size_t end = text.find_last_not_of(" \t");
  if (start == std::string::npos) return 0;
  std::string digits = text.substr(start, end - start + 1);
  std::size_t first = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
  if (first == digits.size() || digits.size() - first > 12) return 0;
  if (digits.find_first_not_of("0123456789", first) != std::string::npos) return 0;
  return std::strtoll(digits.c_str(), nullptr, 10);
}

}  // namespace

void Covers::note_break(const Json& reply) {
  auto meter = reply.find("meter");
  break_warning_ = meter != reply.end() && meter->is_object() && json_bool(*meter, "warn") == true;

  auto announced = reply.find("break");
  if (announced == reply.end()) return;  // silence leaves a known deadline alone
  long long seconds = 0;
  if (announced->is_object()) {
    auto remaining = announced->find("secondsRemaining");
    if (remaining != announced->end()) seconds = whole_seconds(*remaining);
  }
  if (seconds <= 0) {
    break_deadline_ = 0;
    return;
  }
  std::string message = json_string(*announced, "message").value_or("");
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
  if (std::optional<Json> reply = server_.fetch_break()) note_break(*reply);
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
