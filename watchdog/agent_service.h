#pragma once
// The watchdog's hold on the service manager: the agent's per-user unit for
// the console user, and the watchdog's own unit. Each operating system's
// adapter folder implements these with its service manager's own tool. Every
// call logs its tool's failure through log and never throws.

#include <optional>
#include <string>
#include <vector>

#include "common/log.h"

namespace orbitkeeper {

struct AgentUnitState {
  bool registered = false;  ///< enabled to start with the user's session
  bool running = false;
};

/// The agent unit's state for that user; a failing query reads as neither.
AgentUnitState agent_unit_state(const std::string& user, const LogFn& log);

/// What the user's service manager would run, and runs, as the agent unit.
struct AgentUnitDefinition {
  std::string unit_file;                  ///< the file the unit was loaded from
  std::vector<std::string> drop_ins;      ///< files that amend it, in load order
  std::vector<std::string> programs;      ///< the programs its start command runs
  std::string main_executable;            ///< its running main process's program; empty when none
};

/// The agent unit's definition in that user's manager; nullopt when the query
/// fails (the check then waits for the next pass).
std::optional<AgentUnitDefinition> agent_unit_definition(const std::string& user, const LogFn& log);

/// Takes back that user's own changes to the agent unit (drop-ins, a unit
/// file of their own, a mask) and has their manager read the unit again.
/// True on success.
bool revert_agent_unit(const std::string& user, const LogFn& log);

/// Restarts the agent for that user (starts it when it is not running). True on success.
bool restart_agent_unit(const std::string& user, const LogFn& log);

/// Has the system's service manager, and the user's when one is given, read
/// the unit files again (after they were restored).
void reload_unit_files(const std::optional<std::string>& user, const LogFn& log);

/// Makes the agent start with that user's sessions again (after it was
/// masked or disabled), in the scope the install enables it in. True on success.
bool reenable_agent_unit(const std::string& user, const LogFn& log);

/// Starts the agent for that user now. True on success.
bool start_agent_unit(const std::string& user, const LogFn& log);

/// Stops the agent running for that user.
void stop_agent_unit(const std::string& user, const LogFn& log);

/// Removes the agent's registration for every user, and that user's own.
void remove_agent_unit(const std::optional<std::string>& user, const LogFn& log);

/// Removes the watchdog's own registration and stops it, so nothing starts
/// it again; the caller may be the watchdog itself.
void remove_watchdog_unit(const LogFn& log);

}  // namespace orbitkeeper
