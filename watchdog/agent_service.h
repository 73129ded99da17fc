#pragma once
// The watchdog's hold on the service manager: the agent's registration for
// the console user, and the watchdog's own. Each operating system's adapter
// folder implements these with its service manager's own tool. Every call
// logs its tool's failure through log and never throws.

#include <filesystem>
#include <optional>
#include <string>

#include "common/log.h"

namespace orbitkeeper {

/// How the log names the agent's registration ("unit orbitkeeper.service",
/// "scheduled task Orbitkeeper").
std::string agent_registration_name();

struct AgentState {
  bool registered = false;  ///< set to start with the user's session
  bool running = false;
};

/// The agent's state for that user; a failing query reads as neither.
AgentState agent_state(const std::string& user, const LogFn& log);

/// Finds a change that user made to the agent's registration beside the
/// installed one (the install at install_root) which the service manager lets
/// the watchdog take back in place, takes it back, and restarts the agent when
/// restart is true. Returns the change as the log tells it; nullopt when there
/// was none or the query failed (the check then waits for the next pass).
std::optional<std::string> revert_agent_registration_change(const std::string& user,
                                                            const std::filesystem::path& install_root,
                                                            bool restart, const LogFn& log);

/// Keeps what the watchdog needs to register the agent again once its
/// registration is gone, in restore_dir. Called with every backup refresh.
void back_up_agent_registration(const std::filesystem::path& restore_dir, const LogFn& log);

/// Registers the agent again for that user from what back_up_agent_registration
/// kept (after its registration was deleted), and logs how that went. True on
/// success.
bool restore_agent_registration(const std::string& user, const std::filesystem::path& restore_dir,
                                const LogFn& log);

/// After install files were copied back from the backup: a service manager
/// that keeps what it loaded reads them again (user: the console user, if any).
void install_files_restored(const std::optional<std::string>& user, const LogFn& log);

/// Makes the agent start with that user's sessions again (after it was
/// masked or disabled), in the scope the install enables it in. True on success.
bool reenable_agent(const std::string& user, const LogFn& log);

/// Starts the agent for that user now. True on success.
bool start_agent(const std::string& user, const LogFn& log);

/// Stops the agent running for that user.
void stop_agent(const std::string& user, const LogFn& log);

/// Removes the agent's registration for every user, and that user's own.
void remove_agent(const std::optional<std::string>& user, const LogFn& log);

/// Removes the watchdog's own registration and stops it, so nothing starts
/// it again; the caller may be the watchdog itself.
void remove_watchdog_registration(const LogFn& log);

}  // namespace orbitkeeper
