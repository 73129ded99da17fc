// Folding service replies into what the agent knows: every reply the agent
// gets (heartbeat, classification, blocked-domain infraction, and the mission
// payloads the agent builds itself) passes through note_mission, which hands
// each part to the concern it is for; the missions fold their own fields.

#include "agent/monitor/monitor.h"
#include "common/json_text.h"

namespace orbitkeeper {

namespace {

bool is_block_verdict(const Json& reply) {
  auto status = json_string(reply, "status");
  return status == "AI_DETECT" || status == "DOMAIN_DETECT" || status == "WORD_DETECT";
}

// An empty or null value, or anything but a map, means no mission.
Json mission_value(const Json& value) {
  return value.is_object() && !value.empty() ? value : Json(nullptr);
}

}  // namespace

bool json_truth(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

std::optional<std::string> mission_id_of(const Json& mission) {
  if (!mission.is_object()) return std::nullopt;
  auto id = mission.find("id");
  if (id == mission.end() || id->is_null()) return std::nullopt;
  return id->is_string() ? id->get<std::string>() : dump_ascii(*id);
}

void Monitor::note_mission(const std::optional<Json>& reply) {
  if (!reply || !reply->is_object()) return;
  auto field = [&](const char* key) { return reply->find(key); };
  auto present = [&](auto it) { return it != reply->end(); };

  if (is_block_verdict(*reply)) {
    // The service's count of blocks in its window fixes the next block's
    // length once: the first block is short, every later one long.
    auto meter = field("meter");
    double count = present(meter) && meter->is_object() ? json_number(*meter, "count").value_or(0) : 0;
    if (count != 0) {
      covers_.set_server_block_seconds(count == 1 ? 30.0 : 60.0);
    } else {
      covers_.set_server_block_seconds(std::nullopt);
    }
  }
  if (auto it = field("settings"); present(it) && it->is_object()) settings = *it;
  if (auto it = field("judgingNeeded"); present(it)) {
    bool needed = json_truth(*it);
    // Nothing was scanned while judging was off: the first scan after must
    // be a full one, not skipped as a still frame.
    if (needed && judging_needed == false) prev_hash.reset();
    judging_needed = needed;
  }
  if (auto it = field("warning"); present(it)) cards_.note_warning(*it);
  checkins_.note_checkin_due(*reply);
  note_rule_alerts(*reply);
  covers_.note_break(*reply);
  if (auto notices = field("notifications"); present(notices)) {
    deliver_all(notifier_.get(), *notices, server.base_url, log_);
  }
  missions_.note_reply(*reply);
}

void Missions::note_reply(const Json& reply) {
  auto field = [&](const char* key) { return reply.find(key); };
  auto present = [&](auto it) { return it != reply.end(); };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = field("everyUseMissionActive"); present(it)) every_use_active_ = json_truth(*it);
    if (auto it = field("exampleSessionMission"); present(it) && it->is_object()) {
      example_session_mission_ = *it;
    }
    if (auto it = field("resumableMission"); present(it)) {
      resumable_mission_ = it->is_object() ? *it : Json(nullptr);
    }
  }

  auto announced = field("mission");
  if (!present(announced)) return;  // the reply does not say
  Json now = mission_value(*announced);
  Json before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    before = mission_;
    mission_ = now;
    if (before.is_object() && now.is_null()) ended_mission_id_ = mission_id_of(before).value_or("");
  }
  if (before.is_object() == now.is_object()) return;
  if (now.is_object()) {
    log("Mission started: '" + json_text(now, "title") + "' (" + json_text(now, "durationLabel") +
        ") \u2014 scanned frames are also judged against it.");
    return;
  }
  log("Mission over.");
  if (!hooks_.blocking()) {
    server_.in_background("mission-end-checkin",
                          [this](ServerClient&) { hooks_.offer_end_card(); });
  }
}

Json Missions::running_mission() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mission_;
}

std::optional<std::string> Missions::ended_mission_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_mission_id_;
}

}  // namespace orbitkeeper
