// Messages posted by the full-screen cover pages. The dispatcher only routes:
// each operation it reaches checks for itself whether the action is allowed.

#include "agent/covers/pages/emotion_words.h"
#include "agent/monitor/monitor.h"

namespace orbitkeeper {

namespace {

// A missing, null or empty value is the empty text; anything else its text form.
std::string field_text(const Json& message, const std::string& key) {
  auto it = message.find(key);
  if (it == message.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : dump_ascii(*it);
}

}  // namespace

void Monitor::_overlay_message(const std::string& body, std::optional<std::uint64_t> from_cover) {
  if (body == "ff") {
    if (is_privileged()) fast_forward();
    return;
  }
  std::optional<Json> message = parse_json_object(body);
  if (!message) return;
  std::string type = json_string(*message, "type").value_or("");
  if (type == "challenge") {
    begin_challenge(field_text(*message, "argument"), from_cover);
  } else if (type == "session") {
    auto emotions = message->find("emotions");
    const Json& words = emotions == message->end() || emotions->is_null()
                            ? message->value("emotion", Json())
                            : *emotions;
    submit_session_mission(field_text(*message, "description"), clean_emotion_list(words),
                           field_text(*message, "note"));
  } else if (type == "sessionCancel") {
    cancel_session_mission();
  } else if (type == "sessionResume") {
    resume_session_mission();
  }
  // Check-in and journaling messages reach their operations once those
  // features exist; until then, like unknown types, they are ignored.
}

}  // namespace orbitkeeper
