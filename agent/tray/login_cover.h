#pragma once
// The tray's side of logging in: the login page over every display, the
// page's messages, and the login and device claim run off the GUI side, with
// the answer shown on the page or the cover taken down.

#include <functional>
#include <string>

#include "agent/covers/shield.h"
#include "agent/tray/tray_action.h"
#include "common/log.h"

namespace orbitkeeper {

class LoginCover {
 public:
  struct Hooks {
    /// Opens the dashboard in the default browser (the device panel's button).
    std::function<void()> open_dashboard;
    /// Runs on the login's thread once the session is written, before the
    /// cover goes down: the tray refreshes its state so the menu shows it.
    std::function<void()> logged_in;
  };

  /// shield shows the page; it must outlive this object, as must every
  /// action still running on run_action.
  LoginCover(LogFn log, Shield& shield, std::string server_url, Hooks hooks,
             ActionRunner run_action = detached_action_runner());

  /// Opens the cover, unless it is up already. The name field starts with the
  /// stored device name, or the system's when none is stored. When no window
  /// can be shown it logs a line beginning "tray: could not show the login
  /// screen". Any thread but the web-view host's GUI thread.
  void do_login();

  /// The page's message handler: "login" goes to an action, "login_cancel"
  /// takes the cover down, "open_dashboard" takes it down and opens the
  /// dashboard; anything else is ignored. Returns at once.
  void login_message(const std::string& body);

  /// True while the cover is up.
  bool visible() const { return shield_.visible(); }

 private:
  /// The login itself, on an action thread.
  void run_login(const std::string& email, const std::string& password, const std::string& name);
  /// Calls one page callback with JSON-encoded arguments on every window.
  void login_js(const std::string& function, const std::string& arguments);
  void log(const std::string& line) const {
    if (log_) log_(line);
  }

  const LogFn log_;
  Shield& shield_;
  const std::string server_url_;
  const Hooks hooks_;
  const ActionRunner run_action_;
};

}  // namespace orbitkeeper
