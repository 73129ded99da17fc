// Folding service replies into the Monitor's state.

#include "agent/monitor/monitor.h"

namespace orbitkeeper {

namespace {

bool is_block_verdict(const Json& reply) {
  auto status = json_string(reply, "status");
  return status == "AI_DETECT" || status == "DOMAIN_DETECT" || status == "WORD_DETECT";
}

}  // namespace

void Monitor::note_mission(const std::optional<Json>& reply) {
  if (!reply || !reply->is_object()) return;
  if (auto it = reply->find("settings"); it != reply->end() && it->is_object()) settings = *it;
  if (auto judging = json_bool(*reply, "judgingNeeded")) judging_needed = *judging;
  note_rule_alerts(*reply);
  if (auto notices = reply->find("notifications"); notices != reply->end()) {
    deliver_all(notifier_.get(), *notices, server.base_url, log_);
  }
  if (auto it = reply->find("mission"); it != reply->end() && (it->is_object() || it->is_null())) {
    mission = *it;
  }

  auto meter = reply->find("meter");
  bool has_meter = meter != reply->end() && meter->is_object();
  if (has_meter) break_warning = json_bool(*meter, "warn").value_or(false);
  if (is_block_verdict(*reply)) {
    // The service's count of blocks in its window fixes the next block's
    // length once: the first block is short, every later one long.
    double count = has_meter ? json_number(*meter, "count").value_or(0) : 0;
    if (count != 0) {
      server_block_seconds = count == 1 ? 30.0 : 60.0;
    } else {
      server_block_seconds.reset();
    }
  }
}

// The session-mission prompt arrives with the missions feature; until then the
// heartbeat has nothing to ask.
void Monitor::maybe_ask_session_mission() {}

}  // namespace orbitkeeper
