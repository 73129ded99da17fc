/*
 * Performs the two-step login for this PC. It posts the credentials with the device id header,
 * claims the device with the returned bearer token, and only then writes the session file.
 * try_login_and_claim does the work and can throw from the device and file helpers.
 * login_and_claim wraps it so every failure comes back as a LoginOutcome.
 */
#include "agent/tray/login_flow.h"

#include <exception>

#include "agent/device.h"
#include "common/http.h"
#include "common/paths.h"

namespace orbitkeeper {

std::string error_of(long status, const std::string& body) {
  // A body of {"error":"Bad password"} gives "Bad password". A non-JSON body, or an empty "error",
  // with status 502 gives "HTTP 502".
  if (auto parsed = parse_json_object(body)) {
    if (auto error = json_string(*parsed, "error"); error && !error->empty()) return *error;
  }
  return "HTTP " + std::to_string(status);
}

namespace {

LoginOutcome try_login_and_claim(const std::string& base_url, const std::string& email,
                                 const std::string& password, const std::string& device_name) {
  using Kind = LoginOutcome::Kind;
  LoginOutcome outcome;
  // Loaded before any request because its id goes into both. A failure to read or create it throws
  // and becomes kLocalFailure.
  DeviceRecord device = load_or_create_device();

  HttpRequest login = json_request("POST", base_url + "/auth/login",
                                   Json{{"email", email}, {"password", password}},
                                   LOGIN_TIMEOUT_SECONDS);
  login.headers.emplace_back("X-Device-Id", device.device_id);
  HttpResponse reply = http_request(login);
  // No answer at all is kUnreachable. An answered non-200 reply keeps the default kind kRefused.
  if (!reply.answered()) {
    outcome.kind = Kind::kUnreachable;
    outcome.error = "Could not reach the server: " + reply.error;
    return outcome;
  }
  if (reply.status != 200) {
    outcome.error = error_of(reply.status, reply.body);
    return outcome;
  }
  auto body = parse_json_object(reply.body);
  auto token = body ? json_string(*body, "token") : std::nullopt;
  // A 200 reply without a non-empty token is also kRefused.
  if (!token || token->empty()) {
    outcome.error = "The server's login reply carried no session.";
    return outcome;
  }
  // A missing or non-object "account" becomes an empty object, so the later email lookups just
  // find nothing.
  Json account = body->contains("account") && (*body)["account"].is_object() ? (*body)["account"]
                                                                              : Json::object();

  // The claim sends the name as set_device_name returns it, not the raw typed text.
  std::string name = set_device_name(device_name);
  HttpRequest claim = json_request(
      "POST", base_url + "/devices/claim",
      Json{{"deviceId", device.device_id}, {"name", name}, {"os", device.os}}, LOGIN_TIMEOUT_SECONDS);
  claim.headers.emplace_back("Authorization", "Bearer " + *token);
  HttpResponse claimed = http_request(claim);
  if (!claimed.answered() || claimed.status != 200) {
    // Every refused claim shows the device panel; its text says why.
    outcome.kind = Kind::kDeviceLimit;
    if (!claimed.answered()) {
      outcome.error = "Could not reach the server: " + claimed.error;
    } else if (auto refusal = parse_json_object(claimed.body)) {
      outcome.error = json_string(*refusal, "error").value_or("");
      if (refusal->contains("devices") && (*refusal)["devices"].is_array()) {
        outcome.devices = (*refusal)["devices"];
      }
    } else {
      outcome.error = "HTTP " + std::to_string(claimed.status);
    }
    // Fallback for a refusal whose "error" is missing or empty, including a JSON body without one.
    if (outcome.error.empty()) outcome.error = "This account already has too many PCs.";
    return outcome;
  }

  // Reached only after both requests returned 200, so a session is never written for an unclaimed
  // device.
  ensure_state_dir();
  // "email" is JSON null when the account carries none.
  Json session = {{"token", *token}, {"email", json_string(account, "email")
                                                   ? Json(*json_string(account, "email"))
                                                   : Json(nullptr)}};
  write_text_file(session_path(), dump_ascii(session), /*owner_only=*/true);
  outcome.kind = Kind::kLoggedIn;
  outcome.email = json_string(account, "email").value_or("");
  return outcome;
}

}  // namespace

LoginOutcome login_and_claim(const std::string& base_url, const std::string& email,
                             const std::string& password, const std::string& device_name) {
  // The identity and the session are files of this PC; one that cannot be
  // read or written (a folder in its place, a full disk) must still reach the
  // page as an answer, or the page would wait on "Logging in…" for ever.
  LoginOutcome failed;
  failed.kind = LoginOutcome::Kind::kLocalFailure;
  try {
    // Success and every answered outcome return straight from here. Only thrown failures fall
    // through to the catch blocks.
    return try_login_and_claim(base_url, email, password, device_name);
  } catch (const std::exception& e) {
    failed.error = std::string("Could not log in on this PC: ") + e.what();
  } catch (...) {
    // Catches non-std exceptions too, so nothing escapes to the action thread.
    failed.error = "Could not log in on this PC: unknown failure";
  }
  return failed;
}

}  // namespace orbitkeeper
