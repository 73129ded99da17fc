// Messages posted by the full-screen cover pages. The dispatcher only routes:
// each operation it reaches checks for itself whether the action is allowed.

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
  if (type == "challenge") begin_challenge(field_text(*message, "argument"), from_cover);
  // Check-in, journaling and session-mission messages reach their operations
  // once those features exist; until then, like unknown types, they are ignored.
}

}  // namespace orbitkeeper
