#pragma once
// Starting the agent at logon and the watchdog at boot: the registration of
// both with the operating system's service manager, the hardening of the
// system state folder and the managed-install marker. The portable half is
// autostart.cpp; each operating system's adapter folder implements the calls
// to its own tools (the functions marked "adapter" below).

#include <optional>
#include <string>

namespace orbitkeeper {

/// The agent's per-user unit and the watchdog's system unit under systemd,
/// which the watchdog's unit repair names too.
inline constexpr const char* AGENT_UNIT = "orbitkeeper.service";
inline constexpr const char* WATCHDOG_UNIT = "orbitkeeper-watchdog.service";

/// What this system calls the two registrations, in its own tools' names and
/// in the words of the messages and status lines, so that a person reads the
/// names they can look up and type there.
struct AutostartTerms {
  const char* agent;               ///< the agent's registration as the tools name it
  const char* watchdog;            ///< the watchdog's
  const char* kind;                ///< "Autostart {kind} ({agent}): " in status
  const char* registered_kind;     ///< "registered {registered_kind} {agent}"
  const char* privilege_hint;      ///< added to a refusal that mentions denial or access
  const char* logon_registration;  ///< what enable registers, in the help
  const char* start_agent_now;     ///< the tool line that starts the agent at once
  const char* setup_agent_label;   ///< setup status's first line, before "registered"
  const char* setup_watchdog_label;
  const char* setup_commands;      ///< the setup usage's four command lines
};

struct AutostartResult {
  bool ok = false;     ///< the tool reported success
  std::string output;  ///< what the tool printed (may be empty)
};

/// An installer step's outcome and the line it prints.
struct StepResult {
  bool ok = false;
  std::string message;
};

/// Registers the agent for this user's logins and writes the autostart marker
/// (a marker that cannot be written is ignored). Never throws.
StepResult register_agent();

/// Registers the watchdog to start at boot, without starting it; the message
/// says when the refusal looks like missing privileges. Never throws.
StepResult register_watchdog();

/// Starts the registered watchdog now. The installer calls it only after
/// writing the managed marker: a watchdog started before that finds no
/// marker and exits. Never throws.
StepResult start_watchdog();

/// Removes the agent's logon registration and the autostart marker (a marker
/// that cannot be deleted is ignored). Throws only when the tool cannot be run.
AutostartResult unregister_agent();

/// Removes the watchdog's registration and stops it. Never throws.
AutostartResult unregister_watchdog();

/// Whether each is registered; a query that fails reads as not registered.
bool agent_registered();
bool watchdog_registered();

/// Creates the system state folder and writes managed.marker.
StepResult write_managed_marker();
/// Deletes managed.marker, ignoring failure.
void remove_managed_marker();

// Adapter: the service manager's words and tools. Each tool call returns the
// tool's outcome and never throws, unless said otherwise.

/// The registrations' names and words on this system.
const AutostartTerms& autostart_terms();

/// The command lines the registrations start: the programs beside the
/// running one, written as the service manager reads them.
std::string agent_command();
std::string watchdog_command();

/// Removes the logon registration only. Throws only when the tool cannot be run.
AutostartResult remove_agent_logon_task();
/// Enables the agent's unit for this user's logins, or on a managed install
/// for every user's.
AutostartResult add_agent_logon_task();
/// Enables the watchdog's unit.
AutostartResult add_watchdog_service();
/// Starts the watchdog's unit; nullopt when no service manager runs (an
/// image being built), where the unit starts at the next boot.
std::optional<AutostartResult> start_watchdog_service();
/// Disables and stops the watchdog's unit.
AutostartResult remove_watchdog_service();
/// Whether the agent's unit (watchdog false) or the watchdog's (true) is
/// enabled, the agent's in the scope add_agent_logon_task enables it in.
bool unit_enabled(bool watchdog);
/// Whether the agent is running for this user now.
bool agent_running();
/// Makes the system state folder root's: the folder 0755, its files 0644, so
/// every user may read the guard and none but root may write it.
StepResult harden_system_state_dir();

/// Asks the system to start the agent's logon task again, without waiting
/// for it: the caller (a stalled agent) ends itself right after. Never throws;
/// ok false when the tool could not be run or refused.
AutostartResult restart_agent_task();

}  // namespace orbitkeeper
