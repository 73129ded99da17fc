#pragma once
// The tray's own small client of the service: every request goes to the
// configured address with the session's bearer token and this PC's id, and
// the gate check that Quit and Log Out hang on.

#include <map>
#include <optional>
#include <string>

#include "common/http.h"
#include "common/json.h"

namespace orbitkeeper {

/// Default time-out of the tray's requests.
inline constexpr double TRAY_HTTP_TIMEOUT_SECONDS = 10;
/// Time-out of every request of a refresh.
inline constexpr double REFRESH_TIMEOUT_SECONDS = 6;
/// Time-out of the gate check on Quit and Log Out.
inline constexpr double GATE_TIMEOUT_SECONDS = 4;

/// A GET's answer: the parsed body, or a failure with the status (0 when
/// nothing answered).
struct ApiReply {
  std::optional<Json> body;
  long status = 0;
  std::string error;
};

/// What the gate says.
struct GateState {
  bool running = true;     ///< a session runs (or the gate could not be read)
  Json mission = nullptr;  ///< the running mission, or null
};

class TrayClient {
 public:
  /// server_url loses its trailing "/" characters.
  explicit TrayClient(std::string server_url);

  const std::string& server_url() const { return server_url_; }

  /// GET with the query parameters; a status of 400 or above, or a body that
  /// is not JSON, is a failure. Any thread; blocks on the network.
  ApiReply api_get(const std::string& path, const std::map<std::string, std::string>& params = {},
                   double timeout = TRAY_HTTP_TIMEOUT_SECONDS) const;

  /// POST of body as JSON, whatever the reply's status; only a transport
  /// failure has answered() false. authed adds the bearer token.
  HttpResponse api_post(const std::string& path, const Json& body = Json::object(), bool authed = true,
                        double timeout = TRAY_HTTP_TIMEOUT_SECONDS) const;

  /// GET /gate. Fails closed: only 401 or 403 reads as no session running;
  /// any other failure reads as running.
  GateState gate_state(double timeout) const;
  bool session_active(double timeout) const { return gate_state(timeout).running; }

 private:
  void add_headers(HttpRequest& request, bool authed) const;

  const std::string server_url_;
};

}  // namespace orbitkeeper
