// Messages posted by the full-screen cover pages. The dispatcher is the
// Monitor's wiring, since the pages reach the covers, the check-in rows and
// the session missions alike; it only routes: each operation it reaches
// checks for itself whether the action is allowed.

#include "agent/covers/pages/emotion_words.h"
#include "agent/monitor/monitor.h"
#include "common/json_text.h"

namespace orbitkeeper {

namespace {

// The picked words: "emotions", or a single "emotion" when that is missing or null.
Json selection_of(const Json& message) {
  auto emotions = message.find("emotions");
  return emotions == message.end() || emotions->is_null() ? message.value("emotion", Json())
                                                          : *emotions;
}

}  // namespace

void Monitor::overlay_message(const std::string& body, std::optional<std::uint64_t> from_cover) {
  if (body == "ff") {
    if (is_privileged()) covers_.fast_forward();
    return;
  }
  std::optional<Json> message = parse_json_object(body);
  if (!message) return;
  std::string type = json_string(*message, "type").value_or("");
  if (type == "challenge") {
    covers_.begin_challenge(json_text(*message, "argument"), from_cover);
  } else if (type == "checkinAsk") {
    if (covers_.from_current_cover(from_cover)) {
      checkins_.begin_checkin_claim(json_text(*message, "surface"));
    }
  } else if (type == "emotion") {
    if (covers_.from_current_cover(from_cover)) checkins_.begin_emotion(selection_of(*message));
  } else if (type == "emotionNote") {
    if (covers_.from_current_cover(from_cover)) {
      checkins_.begin_emotion_note(json_text(*message, "note"));
    }
  } else if (type == "session") {
    missions_.submit_session_mission(json_text(*message, "description"),
                                     clean_emotion_list(selection_of(*message)),
                                     json_text(*message, "note"));
  } else if (type == "sessionCancel") {
    missions_.cancel_session_mission();
  } else if (type == "sessionResume") {
    missions_.resume_session_mission();
  }
}

bool Covers::from_current_cover(std::optional<std::uint64_t> from_cover) const {
  if (!from_cover) return true;
  std::lock_guard<std::mutex> lock(cover_mutex_);
  return *from_cover == cover_.serial;
}

}  // namespace orbitkeeper
