// Folding service replies into what the agent knows: every reply the agent
// gets (heartbeat, classification, blocked-domain infraction, and the mission
// payloads the agent builds itself) passes through note_mission, which hands
// each part to the concern it is for; the missions fold their own fields.

#include "agent/monitor/monitor.h"
#include "common/json_text.h"

namespace orbitkeeper {

namespace {

bool is_block_verdict(const ReplyNews& reply) {
  const std::optional<std::string>& status = reply.status;
  return status == "AI_DETECT" || status == "DOMAIN_DETECT" || status == "WORD_DETECT";
}

}  // namespace

std::optional<std::string> mission_id_of(const Json& mission) {
  if (!mission.is_object()) return std::nullopt;
  auto id = mission.find("id");
  if (id == mission.end() || id->is_null()) return std::nullopt;
  return id->is_string() ? id->get<std::string>() : dump_ascii(*id);
}

Json Monitor::settings() const {
  std::lock_guard<std::mutex> lock(reply_state_mutex_);
  return settings_;
}

std::optional<bool> Monitor::judging_needed() const {
  std::lock_guard<std::mutex> lock(reply_state_mutex_);
  return judging_needed_;
}

void Monitor::note_mission(const ReplyNews& reply) {
  if (is_block_verdict(reply)) {
    // The service's count of blocks in its window fixes the next block's
    // length once: the first block is short, every later one long.
    double count = reply.meter.count;
    if (count != 0) {
      covers_.set_server_block_seconds(count == 1 ? 30.0 : 60.0);
    } else {
      covers_.set_server_block_seconds(std::nullopt);
    }
  }
  {
    std::lock_guard<std::mutex> lock(reply_state_mutex_);
    if (reply.settings) settings_ = *reply.settings;
    if (reply.judging_needed) {
      bool needed = *reply.judging_needed;
      // Nothing was scanned while judging was off: the first scan after must
      // be a full one, not skipped as a still frame.
      if (needed && judging_needed_ == false) full_scan_due_ = true;
      judging_needed_ = needed;
    }
  }
  if (reply.warning) cards_.note_warning(*reply.warning);
  checkins_.note_checkin_due(reply);
  note_rule_alerts(reply);
  covers_.note_break(reply);
  if (reply.notifications) deliver_all(notifier_.get(), *reply.notifications, server.base_url, log_);
  missions_.note_reply(reply);
}

void Missions::note_reply(const ReplyNews& reply) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reply.every_use_mission_active) every_use_active_ = *reply.every_use_mission_active;
    if (reply.example_session_mission) example_session_mission_ = *reply.example_session_mission;
    if (reply.resumable_mission) {
      resumable_mission_ = reply.resumable_mission->value_or(Json(nullptr));
    }
  }

  if (!reply.mission) return;  // the reply does not say
  Json now = reply.mission->value_or(Json(nullptr));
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
