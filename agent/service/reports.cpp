#include <cmath>

#include "agent/service/nullable.h"
#include "agent/service/server_client.h"

namespace orbitkeeper {

void ServerClient::report_blocking(double seconds, const std::string& source_kind,
                                   const std::optional<std::string>& rule_id,
                                   const std::optional<std::string>& mission_id,
                                   const std::optional<std::string>& reason) {
  // Truncated toward zero; a length no cover can have (not a number, or past
  // any integer) is sent as 0 rather than converted with undefined behaviour.
  const bool representable = std::isfinite(seconds) && std::fabs(seconds) < 9.0e18;
  const long long whole = representable ? static_cast<long long>(seconds) : 0;
  Json body = Json::object();
  body["seconds"] = whole;
  body["sourceKind"] = source_kind;
  body["ruleId"] = nullable(rule_id);
  body["missionId"] = nullable(mission_id);
  body["reason"] = nullable(reason);
  send_and_forget(endpoints::REPORT_BLOCKING, body, endpoints::REPORT_BLOCKING.failure);
}

void ServerClient::clear_blocking() {
  send_and_forget(endpoints::CLEAR_BLOCKING, {{"clear", true}}, endpoints::CLEAR_BLOCKING.failure);
}

void ServerClient::report_tamper(const std::string& kind) {
  send_and_forget(endpoints::REPORT_TAMPER, {{"kind", kind}, {"deviceId", device.device_id}},
                  "tamper report failed (" + kind + "): ");
}

void ServerClient::post_warning_event(const std::string& kind,
                                      const std::optional<std::string>& zone_id,
                                      const std::string& tier, const std::optional<double>& score,
                                      const Json& factors) {
  Json body = Json::object();
  body["zoneId"] = nullable(zone_id);
  body["kind"] = kind;
  body["tier"] = tier;
  body["score"] = nullable(score);
  body["factors"] = factors;
  send_and_forget(endpoints::WARNING_EVENT, body, endpoints::WARNING_EVENT.failure);
}

bool ServerClient::report_still(const std::string& app, const std::string& title,
                                               const std::string& site) {
  Json body = Json::object();
  body["status"] = "CLEAN";
  body["detail"] = "still — screen unchanged";
  body["app"] = app;
  body["windowTitle"] = title;
  body["site"] = site;
  body["still"] = true;
  return send_for_object(endpoints::REPORT_STILL, body).has_value();
}

DomainAttempt ServerClient::report_blocked_domain(const Json& event) {
  ServiceReply reply = send(endpoints::DOMAIN_ATTEMPT, event);
  const long status = reply.status;
  if (reply.answered() && (status == 400 || status == 401 || status == 403 || status == 409)) {
    log_line("Domain attempt not accepted: HTTP " + std::to_string(status));
    return {DomainAttempt::Outcome::Refused, std::nullopt};
  }
  std::optional<Json> taken = reply_object(endpoints::DOMAIN_ATTEMPT, reply);
  if (!taken) return {DomainAttempt::Outcome::Pending, std::nullopt};
  return {DomainAttempt::Outcome::Taken, decode_domain_verdict(*taken)};
}

}  // namespace orbitkeeper
