// Signing out when the service says this device was removed from the account.

#include "agent/monitor.h"

namespace orbitkeeper {

void Monitor::handle_deregistered() {
  log("This PC was removed from the account — signing out.");
  server.clear_session();
  server.deregistered = false;
  blocking = false;
  hide_overlay();
}

// Carrying out a due disable request needs the autostart registration it
// removes; until that exists no request is acted on and scanning goes on.
bool Monitor::check_disable_request() { return false; }

}  // namespace orbitkeeper
