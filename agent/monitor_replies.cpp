// Folding service replies into the Monitor's state.

#include "agent/monitor.h"

namespace orbitkeeper {

void Monitor::note_mission(const std::optional<Json>& reply) {
  if (!reply || !reply->is_object()) return;
  if (auto it = reply->find("settings"); it != reply->end() && it->is_object()) settings = *it;
  if (auto judging = json_bool(*reply, "judgingNeeded")) judging_needed = *judging;
}

// The session-mission prompt arrives with the missions feature; until then the
// heartbeat has nothing to ask.
void Monitor::maybe_ask_session_mission() {}

}  // namespace orbitkeeper
