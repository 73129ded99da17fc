#include "agent/service/server_client.h"

#include <cmath>
#include <ctime>
#include <filesystem>

#include "common/paths.h"
#include "common/platform.h"

namespace orbitkeeper {

std::string ServiceReply::describe() const {
  if (!answered()) return failure;
  if (status >= 400) return "HTTP " + std::to_string(status);
  if (!json) return "reply is not JSON";
  return "unexpected reply";
}

ServerClient::ServerClient(Settings settings, ServerClientPorts ports)
    : cfg(std::move(settings)),
      base_url(setting_server_url(cfg)),
      timeout(setting_number(cfg, "http_timeout_seconds", 20)),
      device(load_or_create_device()),
      location(std::move(ports.location)),
      line_vocab(line_vocab_path(), ports.log),
      log_(ports.log),
      clock_(std::move(ports.clock)),
      wifi_(std::move(ports.wifi)),
      compact_text_(std::move(ports.compact_text)),
      background_(std::make_shared<BackgroundWork>()) {}

ServerClient::~ServerClient() { await_background(); }

void ServerClient::log_line(const std::string& line) const {
  if (log_) log_(line);
}

std::optional<std::string> ServerClient::token() const { return read_session_token(); }

void ServerClient::clear_session() {
  std::error_code ec;
  std::filesystem::remove(session_path(), ec);
  if (ec && log_) log_("could not clear session: " + ec.message());
}

std::vector<std::pair<std::string, std::string>> ServerClient::_headers() const {
  return {{"Authorization", "Bearer " + token().value_or("")}, {"X-Device-Id", device.device_id}};
}

ServiceReply ServerClient::call(const std::string& method, const std::string& path,
                                const std::optional<Json>& body, double request_timeout) const {
  HttpRequest request;
  request.method = method;
  request.url = base_url + path;
  request.timeout_seconds = request_timeout;
  request.headers = _headers();
  request.headers.emplace_back("Accept", "application/json");
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = dump_ascii(*body);
  } else if (method == "POST" || method == "PATCH" || method == "PUT") {
    // A bodiless POST would go out without Content-Length, and the server
    // would wait for a body until the time-out: send an empty one instead.
    request.body = "";
  }
  HttpResponse response = http_request(request);
  ServiceReply reply;
  reply.failure = response.error;
  reply.status = response.status;
  if (response.answered()) reply.json = parse_json(response.body);
  reply.body = std::move(response.body);
  return reply;
}

ServiceReply ServerClient::send(const Endpoint& endpoint, const std::optional<Json>& body,
                                const std::string& identifier) const {
  // An identifier comes from the service; encoded, it can only ever name one
  // path segment, never climb to another resource or add a query.
  const std::string path = std::string(endpoint.path) + url_encode(identifier);
  return call(endpoint.method, path, body, endpoint.timeout > 0 ? endpoint.timeout : timeout);
}

WifiReading ServerClient::get_current_ssid() {
  return wifi_ ? wifi_->current_ssid() : WifiReading::unknown();
}

int ServerClient::tz_offset_minutes() const {
  auto offset = utc_offset_seconds(static_cast<std::time_t>(clock_->wall()));
  if (!offset) return 0;
  return static_cast<int>(std::floor(static_cast<double>(*offset) / 60.0));
}

void ServerClient::add_position(Json& body) {
  std::optional<LocationFix> fix = location ? location->current() : std::nullopt;
  std::optional<double> age = location ? location->fix_age() : std::nullopt;
  bool stale = fix && age && *age > LOCATION_MAX_AGE_SECONDS;
  if (fix && !stale) {
    body["lat"] = fix->lat;
    body["lng"] = fix->lng;
    body["accuracyM"] = fix->accuracy_m;
    return;
  }
  std::string why;
  if (stale) {
    why = "last fix is " + std::to_string(static_cast<long long>(*age)) +
          "s old — past the freshness window";
  } else if (auto error = location ? location->last_error() : std::nullopt) {
    why = *error;
  } else if (!location || !location->available()) {
    why = "location is switched off for Orbitkeeper";
  } else {
    why = "no fix yet";
  }
  body["locError"] = why;
}

std::optional<ReplyNews> ServerClient::heartbeat() {
  // A reading that failed (a slow or missing tool) says nothing about the
  // network: the last one known stands, so it never reads as leaving it.
  WifiReading reading = get_current_ssid();
  if (reading.known) {
    if (_seen_ssid && reading.ssid != _last_ssid && location) {
      location->invalidate("network changed to " + reading.ssid.value_or("none"));
    }
    _last_ssid = reading.ssid;
    _seen_ssid = true;
  }

  Json body = Json::object();
  body["deviceId"] = device.device_id;
  body["os"] = device.os;
  body["ssid"] = _last_ssid ? Json(*_last_ssid) : Json(nullptr);
  body["tzOffsetMinutes"] = tz_offset_minutes();
  body["wantsNotices"] = true;
  double scanned_at = last_scan_loop_at.load();
  if (!std::isnan(scanned_at)) {
    body["scanLoopAgeSeconds"] = std::max(0.0, clock_->monotonic() - scanned_at);
  }
  add_position(body);

  ServiceReply reply = call("POST", "/devices/heartbeat", body, timeout);
  if (reply.answered() && reply.status == 409) {
    Json refusal = reply.json && reply.json->is_object() ? *reply.json : Json::object();
    if (json_bool(refusal, "deregistered").value_or(false)) {
      deregistered = true;
      return std::nullopt;
    }
    if (!device_unregistered.exchange(true) && log_) {
      log_("this PC is not registered — " +
           json_string(refusal, "error").value_or("device limit reached") +
           ". Nothing is being recorded until a device is removed at " + base_url + "#settings");
    }
    return std::nullopt;
  }
  if (reply.answered()) {
    if (device_unregistered.exchange(false) && log_) log_("this PC is registered again.");
    deregistered = false;
  }
  if (!reply.ok() || !reply.json) {
    if (log_) log_("heartbeat failed: " + reply.describe());
    return std::nullopt;
  }
  return decode_reply_news(*reply.json);
}

}  // namespace orbitkeeper
