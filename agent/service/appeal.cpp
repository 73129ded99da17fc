#include "agent/service/nullable.h"
#include "agent/service/server_client.h"

namespace orbitkeeper {

std::optional<AppealVerdict> ServerClient::submit_challenge(
    const std::string& argument, const std::optional<std::string>& rule,
    const std::optional<std::string>& keyword, const std::optional<std::string>& activity,
    const std::optional<std::string>& log_id, const std::optional<std::string>& image_base64) {
  Json body = Json::object();
  body["argument"] = argument;
  body["rule"] = nullable(rule);
  body["keyword"] = nullable(keyword);
  body["activity"] = nullable(activity);
  body["logId"] = nullable(log_id);
  body["image_base64"] = nullable(image_base64);

  ServiceReply reply = send(endpoints::CHALLENGE, body);
  const long status = reply.status;
  if (reply.answered() && (status == 400 || status == 409 || status == 429)) {
    // The service turned the appeal down (invalid, already decided, too many):
    // an answer for the user, not a failure.
    std::optional<std::string> error =
        reply.json ? json_string(*reply.json, "error") : std::nullopt;
    return AppealVerdict{false, error && !error->empty() ? *error : "Rejected.", ""};
  }
  std::optional<Json> verdict = reply_object(endpoints::CHALLENGE, reply);
  if (!verdict) return std::nullopt;
  return decode_appeal_verdict(*verdict);
}

}  // namespace orbitkeeper
