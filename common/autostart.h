#pragma once
// Starting the agent at logon: the operating system's registration of it.
// Each operating system's adapter folder implements these.

#include <string>

namespace orbitkeeper {

struct AutostartResult {
  bool ok = false;     ///< the tool reported success
  std::string output;  ///< what the tool printed (may be empty)
};

/// Removes the agent's logon registration and the autostart marker (a marker
/// that cannot be deleted is ignored). Throws only when the tool cannot be run.
AutostartResult unregister_agent();

/// The operating system's half of unregister_agent: removes the logon
/// registration only. Throws only when the tool cannot be run.
AutostartResult remove_agent_logon_task();

/// Asks the system to start the agent's logon task again, without waiting
/// for it: the caller (a stalled agent) ends itself right after. Never throws;
/// ok false when the tool could not be run or refused.
AutostartResult restart_agent_task();

}  // namespace orbitkeeper
