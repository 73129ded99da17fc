#pragma once
// The agent's client of the service's HTTP JSON API: the login session it
// reads, the headers every request carries, and the heartbeat.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "agent/device.h"
#include "agent/location/location_source.h"
#include "agent/server/wifi_probe.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/http.h"
#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

inline constexpr double LOCATION_MAX_AGE_SECONDS = 900;

/// One answer of the service as the client sees it.
struct ServiceReply {
  long status = 0;          ///< 0 when no answer arrived
  std::optional<Json> json; ///< the parsed body, when it was JSON
  std::string failure;      ///< why the exchange failed; empty when an answer arrived

  bool answered() const { return failure.empty(); }
  /// Answered with a status below 400.
  bool ok() const { return answered() && status < 400; }
  /// The failure text for log lines: the transport error, or the HTTP status.
  std::string describe() const;
};

/// What the client needs from outside: the log, the clock, the position and the
/// Wi-Fi probe.
struct ServerClientPorts {
  LogFn log;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<LocationSource> location;
  std::shared_ptr<WifiProbe> wifi;
};

class ServerClient {
 public:
  /// Loads or creates the device identity; throws only when a new identity
  /// cannot be written.
  ServerClient(Settings cfg, ServerClientPorts ports);

  /// The session's token, read afresh from session.json on every call.
  std::optional<std::string> token() const;
  bool is_logged_in() const { return token().has_value(); }
  /// Deletes session.json; a missing file is fine.
  void clear_session();
  /// Authorization (when logged in) and X-Device-Id.
  std::vector<std::pair<std::string, std::string>> _headers() const;

  /// POST /devices/heartbeat; the reply object, or nullopt on failure or refusal.
  std::optional<Json> heartbeat();
  std::optional<std::string> get_current_ssid();
  /// Local offset from UTC now, in whole minutes rounded down, east positive.
  int tz_offset_minutes() const;

  /// One JSON request to base_url + path with the client's headers; never throws.
  ServiceReply call(const std::string& method, const std::string& path,
                    const std::optional<Json>& body, double timeout) const;

  Settings cfg;
  std::string base_url;
  double timeout;
  DeviceRecord device;
  std::shared_ptr<LocationSource> location;

  std::atomic<bool> device_unregistered{false};
  std::atomic<bool> deregistered{false};
  /// Written by the scan loop after each successful pass; NaN until the first.
  std::atomic<double> last_scan_loop_at{std::numeric_limits<double>::quiet_NaN()};
  std::optional<std::string> _last_ssid;
  bool _seen_ssid = false;

 private:
  void add_position(Json& body);

  LogFn log_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<WifiProbe> wifi_;
};

}  // namespace orbitkeeper
