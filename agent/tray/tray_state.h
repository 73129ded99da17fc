#pragma once
// What the tray knows: the state snapshot one refresh fills in, the scan
// health read from the scan loop's liveness stamps, and the small texts the
// menu is made of.

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace orbitkeeper {

/// Pause between two passes of the state loop.
inline constexpr double STATE_REFRESH_SECONDS = 15;
/// The scan loop silent for longer than this reads as "stalled".
inline constexpr double SCAN_HEALTH_STALE_SECONDS = 90;
/// On a managed install, silent for longer than this ends the process so it is restarted.
inline constexpr double SCAN_HEALTH_RESTART_SECONDS = 120;
/// A gap between two state-loop passes longer than this was a sleep.
inline constexpr double STATE_SLEEP_GAP_SECONDS = 4 * STATE_REFRESH_SECONDS;
/// Length of the capture flash on the icon.
inline constexpr double CAPTURE_FLASH_SECONDS = 0.4;
/// Wait after start before the login cover opens for a logged-out user.
inline constexpr double INITIAL_LOGIN_DELAY_SECONDS = 1.5;

/// Shown in the "Locked" dialog whenever Quit or Log Out is refused.
inline constexpr const char* LOCKED_MESSAGE =
    "A session is running right now \u2014 a rule inside its activation window, or a mission \u2014 so "
    "Orbitkeeper can't be logged out of or quit. Wait for it to finish, or end it from the dashboard, "
    "which goes through the unlock task.";

/// A rule whose activation has qualifiers: a target of "Add current location to…".
struct ScopedRule {
  std::string id;
  std::string name;
  bool operator==(const ScopedRule&) const = default;
};

/// The tray's state snapshot; replaced whole under the tray's state lock.
struct TraySnapshot {
  bool known = false;                  ///< at least one refresh has completed
  std::optional<bool> logged_in;       ///< nullopt before the first refresh
  bool locked = true;                  ///< the gate says a session runs, or could not be read
  std::optional<bool> active_here;     ///< nullopt: undetermined
  Json meter = nullptr;                ///< the cooldown meter reply, or null
  Json mission = nullptr;              ///< the running mission from the gate, or null
  bool admin = false;                  ///< a moderator: the Build submenu shows
  std::vector<std::string> active_rules;
  std::vector<Json> time_limits;
  std::optional<std::vector<ScopedRule>> scoped_rules;  ///< absent until the first refresh

  bool operator==(const TraySnapshot&) const = default;
};

/// The Monitor's liveness stamps as the tray reads them (monotonic seconds).
struct ScanLiveness {
  bool attached = false;               ///< a Monitor is running
  bool blocking = false;               ///< a block or forced-break cover is up
  double started_at = 0;               ///< the loop's start
  std::optional<double> last_scan;     ///< the last completed pass
  std::optional<double> floor;         ///< silence before this does not count
};

/// "starting", "healthy", "stalled" or "protected".
std::string scan_health_state(const ScanLiveness& monitor, double now);

/// Whether a stalled loop should end the process (managed installs only).
bool scan_health_should_restart(const ScanLiveness& monitor, bool managed, double now);

/// Names of the enabled rules whose activeNow is exactly true ("Rule" for an
/// empty or missing name); a missing or malformed list gives none.
std::vector<std::string> active_rule_names_here(const Json& rules);

/// Enabled rules whose activation has qualifiers, as id and name ("Rule").
std::vector<ScopedRule> scoped_rules_of(const Json& rules);

/// "2h 05m left" and the like: whole seconds, absent or negative as 0.
std::string humanize_remaining(const Json& seconds);

}  // namespace orbitkeeper
