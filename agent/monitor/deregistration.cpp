// The two ways the agent stops enforcing on its own: a delayed disable that has
// fallen due, and the service saying this device was removed from the account.

#include <filesystem>

#include "agent/monitor/monitor.h"
#include "common/paths.h"

namespace orbitkeeper {

void Monitor::handle_deregistered() {
  log("This PC was removed from the account — signing out.");
  server.clear_session();
  server.deregistered = false;
  blocking = false;
  covers_.hide_overlay();
  deliver(notifier_.get(), "Orbitkeeper signed out",
          "This PC was removed from your Orbitkeeper account, so it has been signed out and is "
          "no longer monitored.",
          "device-deregistered", std::nullopt, log_);
}

bool Monitor::check_disable_request() {
  std::optional<double> unlock_at = read_disable_unlock_at();
  if (!unlock_at || clock_->wall() < *unlock_at) return false;
  // On a managed install the watchdog carries the request out, task and all.
  if (is_managed_install()) return false;

  log("Disable delay elapsed. Tearing down Orbitkeeper.");
  covers_.hide_overlay();
  // The request and the marker go first: removing the logon registration may
  // end this process (a service manager stopping what it no longer starts),
  // and a request left behind would be honoured again at every later start.
  for (const auto& path : {launch_agent_path(), disable_request_path()}) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) log("Could not remove " + path.string() + ": " + ec.message());
  }
  try {
    AutostartResult removed = unregister_agent_();
    log("Autostart: " + (removed.ok ? std::string("removed")
                                    : (removed.output.empty() ? "was not registered"
                                                              : removed.output)));
  } catch (const std::exception& e) {
    log(std::string("Could not unregister autostart: ") + e.what());
  }
  log("Orbitkeeper disabled. Exiting.");
  exit_process_(0);
  return true;  // reached only when the exit was replaced (tests)
}

}  // namespace orbitkeeper
