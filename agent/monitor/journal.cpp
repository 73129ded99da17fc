// Emotion check-ins on the block and break covers: each cover starts with no
// row, and its page's taps and notes become that cover's row (CheckinRow).
// Failed writes are told to the page, so the chips show what is on record.

#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/shield_bridge.h"
#include "agent/monitor/monitor.h"

namespace orbitkeeper {

std::shared_ptr<CheckinRow> Monitor::cover_row() const {
  std::lock_guard<std::mutex> lock(emotion_mutex_);
  return cover_checkin_;
}

void Monitor::start_cover_checkin(const std::string& moment) {
  // The row's links are this cover's: a block's infraction, and the mission
  // when the block is for straying from it. A break links to nothing.
  std::optional<std::string> log_id, mission_id;
  if (moment == "block") {
    std::lock_guard<std::mutex> lock(cover_mutex_);
    log_id = cover_.log_id;
    if (current_meter == "mission") mission_id = mission_id_of(running_mission());
  }
  CheckinWrites writes;
  writes.create = [this, moment, log_id, mission_id](const std::vector<std::string>& emotions,
                                                     const std::optional<std::string>& note) {
    return server.submit_emotion(moment, emotions, log_id, mission_id, note);
  };
  writes.replace_words = [this](const std::string& id, const std::vector<std::string>& emotions) {
    return server.patch_emotion_words(id, emotions);
  };
  writes.set_note = [this](const std::string& id, const std::string& note) {
    return server.patch_emotion(id, note);
  };
  writes.remove = [this](const std::string& id) { return server.delete_emotion(id); };

  std::lock_guard<std::mutex> lock(emotion_mutex_);
  const std::uint64_t number = ++cover_checkins_;
  // Only the cover this row belongs to hears of its failures.
  auto to_own_cover = [this, number](const std::string& js) {
    {
      std::lock_guard<std::mutex> lock(emotion_mutex_);
      if (cover_checkins_ != number) return;
    }
    block_overlay->evaluate_js(js);
  };
  CheckinFeedback feedback;
  feedback.chips_not_saved = [to_own_cover](const std::vector<std::string>& stored) {
    to_own_cover("window.emotionResult && window.emotionResult(false, " + js_str(Json(stored)) + ");");
  };
  feedback.note_not_saved = [to_own_cover] {
    to_own_cover("window.noteResult && window.noteResult(false);");
  };
  cover_checkin_ = std::make_shared<CheckinRow>(
      std::move(writes), std::move(feedback), [this](std::function<void()> job) {
        server.in_order("emotion-checkin", [job](ServerClient&) { job(); });
      });
}

void Monitor::begin_emotion(const Json& emotions) {
  std::vector<std::string> selection = clean_emotion_list(emotions);
  if (!blocking) return;
  if (std::shared_ptr<CheckinRow> row = cover_row()) row->pick(std::move(selection));
}

void Monitor::begin_emotion_note(const std::string& note) {
  std::string text = clean_emotion_note(note);
  if (text.empty()) return;
  if (std::shared_ptr<CheckinRow> row = cover_row()) row->write_note(std::move(text));
}

}  // namespace orbitkeeper
