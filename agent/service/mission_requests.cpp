#include "agent/service/server_client.h"

namespace orbitkeeper {

namespace {

// The first count characters (code points) of UTF-8 text, never cutting one in half.
std::string first_chars(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_char && seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::optional<Json> ServerClient::mission_request(const Endpoint& endpoint, const Json& body,
                                                  const std::string& refused) {
  ServiceReply reply = send(endpoint, body);
  // Only 201 means a mission was made; anything else answered is a refusal,
  // logged with the service's own words so it can be told from an outage.
  if (reply.answered() && reply.status != 201) {
    log_line(refused + "HTTP " + std::to_string(reply.status) + " " + first_chars(reply.body, 200));
    return std::nullopt;
  }
  if (!reply.answered() || !reply.json) {
    log_line(endpoint.failure + reply.describe());
    return std::nullopt;
  }
  auto mission = reply.json->is_object() ? reply.json->find("mission") : reply.json->end();
  if (mission == reply.json->end() || !mission->is_object()) {
    log_line(std::string(endpoint.failure) + "reply has no mission");
    return std::nullopt;
  }
  return *mission;
}

std::optional<Json> ServerClient::start_session_mission(const std::string& description) {
  return mission_request(endpoints::START_MISSION, {{"description", description}, {"session", true}},
                         "session mission refused: ");
}

std::optional<Json> ServerClient::resume_session_mission() {
  return mission_request(endpoints::RESUME_MISSION, {{"confirmed", true}},
                         "session mission refused resume: ");
}

void ServerClient::end_session_mission(const std::string& reason) {
  send_and_forget(endpoints::END_MISSION, {{"reason", reason}}, endpoints::END_MISSION.failure);
}

}  // namespace orbitkeeper
