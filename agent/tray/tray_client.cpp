/*
 * Builds the tray's requests to the service and turns their replies into something the tray can
 * act on. Every request gets its headers from add_headers: the bearer token when authed, and this
 * PC's id when one can be loaded. api_get appends the query, sends, and sorts the reply into a
 * parsed body or an error; api_post hands back the raw response. gate_state reads /gate through
 * api_get and treats every unclear answer as a running session.
 */
#include "agent/tray/tray_client.h"

#include "agent/device.h"
#include "common/paths.h"

namespace orbitkeeper {

namespace {

// This PC's id when it has one; the tray never fails a request for want of it.
std::optional<std::string> known_device_id() {
  // Any exception from loading the device record is swallowed, so a request only loses its
  // X-Device-Id header.
  try {
    return load_or_create_device().device_id;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

TrayClient::TrayClient(std::string server_url) : server_url_(strip_trailing_slashes(std::move(server_url))) {}

void TrayClient::add_headers(HttpRequest& request, bool authed) const {
  if (authed) {
    // The token is read again for each request, so a login or logout counts from the next call;
    // with no token the Authorization header is left out.
    if (auto token = read_session_token()) request.headers.emplace_back("Authorization", "Bearer " + *token);
  }
  if (auto id = known_device_id()) request.headers.emplace_back("X-Device-Id", *id);
}

ApiReply TrayClient::api_get(const std::string& path, const std::map<std::string, std::string>& params,
                             double timeout) const {
  HttpRequest request;
  request.url = server_url_ + path;
  // The first pair follows '?' and the rest follow '&'; std::map walks keys in order, so {b: 2, a:
  // 1} gives "?a=1&b=2".
  char separator = '?';
  for (const auto& [key, value] : params) {
    request.url += separator + url_encode(key) + "=" + url_encode(value);
    separator = '&';
  }
  request.timeout_seconds = timeout;
  request.headers.emplace_back("Accept", "application/json");
  add_headers(request, true);
  HttpResponse response = http_request(request);
  ApiReply reply;
  reply.status = response.status;
  // The order matters: a transport failure keeps status 0, then any status of 400 or above, and
  // only then the parse, so a 2xx body that is not JSON is also an error.
  if (!response.answered()) {
    reply.error = response.error;
  } else if (response.status >= 400) {
    reply.error = "HTTP " + std::to_string(response.status);
  } else if (auto body = parse_json(response.body)) {
    reply.body = std::move(body);
  } else {
    reply.error = "reply is not JSON";
  }
  return reply;
}

HttpResponse TrayClient::api_post(const std::string& path, const Json& body, bool authed,
                                  double timeout) const {
  // No status check here; callers read the status themselves.
  HttpRequest request = json_request("POST", server_url_ + path, body, timeout);
  add_headers(request, authed);
  return http_request(request);
}

GateState TrayClient::gate_state(double timeout) const {
  ApiReply reply = api_get("/gate", {}, timeout);
  // No body: only 401 or 403 means no session; a transport failure (status 0), a 5xx or a non-JSON
  // body all lock.
  if (!reply.body) {
    // A rejected token leaves nothing to enforce; everything else may hide a
    // running session and so locks.
    return {reply.status != 401 && reply.status != 403, nullptr};
  }
  // Valid JSON that is not an object also locks.
  if (!reply.body->is_object()) return {true, nullptr};
  GateState gate;
  // A missing or non-boolean "active" reads as running.
  gate.running = json_bool(*reply.body, "active").value_or(true);
  auto mission = reply.body->find("mission");
  if (mission != reply.body->end() && mission->is_object()) gate.mission = *mission;
  return gate;
}

}  // namespace orbitkeeper
