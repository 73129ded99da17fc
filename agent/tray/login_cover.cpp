/*
 * Shows the login page over the displays through a Shield and routes the page's JSON messages.
 * do_login presents the page with login_message as its handler. A "login" message copies the
 * fields into an action on run_action_, so the page's callback returns at once. That action calls
 * login_and_claim, then either dismisses the shield or calls a window function on the page with
 * the error.
 */
#include "agent/tray/login_cover.h"

#include "agent/covers/pages/login_page.h"
#include "agent/device.h"
#include "agent/tray/login_flow.h"
#include "common/text/unicode_text.h"
#include "common/http.h"
#include "common/json.h"

namespace orbitkeeper {

LoginCover::LoginCover(LogFn log, Shield& shield, std::string server_url, Hooks hooks,
                       ActionRunner run_action)
    : log_(std::move(log)),
      shield_(shield),
      server_url_(strip_trailing_slashes(std::move(server_url))),
      hooks_(std::move(hooks)),
      run_action_(std::move(run_action)) {}

void LoginCover::do_login() {
  // A second do_login while the cover is up does nothing, so pages never stack.
  if (shield_.visible()) return;
  std::string name = device_name();
  // An empty stored name falls back to the system's device name.
  if (name.empty()) name = system_device_name();
  const std::string page = login_overlay_html(name, DEVICE_NOUN, OS_LABEL);
  if (!shield_.present(page, [this](const std::string& body) { login_message(body); })) {
    log("tray: could not show the login screen (no cover window could be made)");
  }
}

void LoginCover::login_message(const std::string& body) {
  auto message = parse_json_object(body);
  if (!message) return;
  const std::string type = json_string(*message, "type").value_or("");
  if (type == "login_cancel") {
    shield_.dismiss();
  } else if (type == "open_dashboard") {
    shield_.dismiss();
    if (hooks_.open_dashboard) hooks_.open_dashboard();
  } else if (type == "login") {
    std::string email = json_string(*message, "email").value_or("");
    std::string password = json_string(*message, "password").value_or("");
    std::string name = trim(json_string(*message, "deviceName").value_or(""));
    // The fields are captured by value because body and this handler are gone before the action
    // runs. The action still uses this, so the object must outlive it.
    run_action_([this, email = std::move(email), password = std::move(password),
                 name = std::move(name)] { run_login(email, password, name); });
  }
}

void LoginCover::run_login(const std::string& email, const std::string& password,
                           const std::string& name) {
  LoginOutcome outcome = login_and_claim(server_url_, email, password, name);
  switch (outcome.kind) {
    case LoginOutcome::Kind::kLoggedIn:
      log("tray: logged in as " + (outcome.email.empty() ? std::string("?") : outcome.email));
      if (hooks_.logged_in) hooks_.logged_in();
      shield_.dismiss();
      return;
    case LoginOutcome::Kind::kDeviceLimit:
      // Produces a call like window.loginDeviceLimit("...",[...]); with the error string and the
      // device list both JSON-encoded.
      login_js("window.loginDeviceLimit", js_str(Json(outcome.error)) + "," + js_str(outcome.devices));
      return;
    case LoginOutcome::Kind::kLocalFailure:
      // Only local failures are logged. Every non-success case leaves the cover up, so the user
      // can retry.
      log("tray: login failed: " + outcome.error);
      login_js("window.loginFailed", js_str(Json(outcome.error)));
      return;
    case LoginOutcome::Kind::kUnreachable:
    case LoginOutcome::Kind::kRefused:
      login_js("window.loginFailed", js_str(Json(outcome.error)));
      return;
  }
}

void LoginCover::login_js(const std::string& function, const std::string& arguments) {
  // For example, function "window.loginFailed" and arguments "\"HTTP 500\"" give
  // window.loginFailed("HTTP 500");
  shield_.evaluate_js(function + "(" + arguments + ");");
}

}  // namespace orbitkeeper
