#pragma once
// The watchdog's hold on the service manager: the agent's per-user unit for
// the console user, and the watchdog's own unit. Each operating system's
// adapter folder implements these with its service manager's own tool. Every
// call logs its tool's failure through log and never throws.

#include <string>

#include "common/log.h"

namespace orbitkeeper {

struct AgentUnitState {
  bool registered = false;  ///< enabled to start with the user's session
  bool running = false;
};

/// The agent unit's state for that user; a failing query reads as neither.
AgentUnitState agent_unit_state(const std::string& user, const LogFn& log);

/// Makes the agent start with that user's sessions again (after it was
/// masked or disabled). True on success.
bool reenable_agent_unit(const std::string& user, const LogFn& log);

/// Starts the agent for that user now. True on success.
bool start_agent_unit(const std::string& user, const LogFn& log);

/// Stops the agent running for that user.
void stop_agent_unit(const std::string& user, const LogFn& log);

/// Removes the agent's registration for every user.
void remove_agent_unit(const LogFn& log);

/// Removes the watchdog's own registration, so nothing starts it again.
void remove_watchdog_unit(const LogFn& log);

}  // namespace orbitkeeper
