#include <exception>

#include "agent/service/nullable.h"
#include "agent/service/server_client.h"

namespace orbitkeeper {

std::optional<Json> ServerClient::current_place() {
  try {
    std::optional<LocationFix> fix = location ? location->current() : std::nullopt;
    std::optional<double> age = location ? location->fix_age() : std::nullopt;
    // As for the heartbeat: a fix is stale only when its age is known and too great.
    if (!fix || (age && *age > LOCATION_MAX_AGE_SECONDS)) return std::nullopt;
    Json place = Json::object();
    place["lat"] = fix->lat;
    place["lng"] = fix->lng;
    place["accuracyM"] = fix->accuracy_m;
    place["source"] = "device";
    return place;
  } catch (const std::exception& e) {
    log_line(std::string("check-in place skipped (continuing): ") + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> ServerClient::submit_emotion(const std::string& moment,
                                                        const std::vector<std::string>& emotions,
                                                        const std::optional<std::string>& log_id,
                                                        const std::optional<std::string>& mission_id,
                                                        const std::optional<std::string>& note) {
  Json body = Json::object();
  body["logId"] = nullable(log_id);
  body["missionId"] = nullable(mission_id);
  body["moment"] = moment;
  body["emotions"] = emotions;
  body["note"] = nullable(note);
  if (std::optional<Json> place = current_place()) body["place"] = std::move(*place);

  std::optional<Json> reply = send_for_object(endpoints::SUBMIT_EMOTION, body);
  if (!reply) return std::nullopt;
  auto id = reply->find("id");
  if (id == reply->end()) return std::nullopt;
  // The id goes back into paths later; a number is taken as its decimal text.
  if (id->is_string() && !id->get<std::string>().empty()) return id->get<std::string>();
  if (id->is_number_integer()) return id->dump();
  return std::nullopt;
}

bool ServerClient::claim_checkin() {
  std::optional<Json> reply = send_for_object(endpoints::CLAIM_CHECKIN, std::nullopt);
  return reply && json_bool(*reply, "ask").value_or(false);
}

bool ServerClient::emotion_write(const Endpoint& endpoint, const std::string& id,
                                 const std::optional<Json>& body) {
  // Without an id the path would name the whole collection instead of one check-in.
  if (id.empty()) {
    log_line(std::string(endpoint.failure) + "no check-in id");
    return false;
  }
  return send_for_success(endpoint, body, id);
}

bool ServerClient::patch_emotion_words(const std::string& id,
                                       const std::vector<std::string>& emotions) {
  return emotion_write(endpoints::EMOTION_WORDS, id, Json{{"emotions", emotions}});
}

bool ServerClient::delete_emotion(const std::string& id) {
  return emotion_write(endpoints::DELETE_EMOTION, id, std::nullopt);
}

bool ServerClient::patch_emotion(const std::string& id, const std::string& note) {
  return emotion_write(endpoints::EMOTION_NOTE, id, Json{{"note", note}});
}

}  // namespace orbitkeeper
