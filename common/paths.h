#pragma once
// Where every file of the system lives, the shared files' small readers, the
// build version and the single-instance lock.
//
// Homes: the resource directory (read-only shipped files), the user's state
// folder and the system state folder. LOCALAPPDATA and PROGRAMDATA, when set and
// not empty, name the folders that hold "Orbitkeeper" (tests and portable runs
// use them); otherwise $XDG_STATE_HOME (default ~/.local/state) and /var/lib.
//
// An installed build keeps its system state in /var/lib whatever the
// environment says, and on a managed install its state folder sits in the
// home the password database gives: a user can set variables for their own
// agent (systemctl --user set-environment), and one that moved these folders
// would make the agent read a guard of the user's making, count as unmanaged,
// or hide its state from the watchdog.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/log.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

/// True in an installed build, false in a development run from the source tree.
extern const bool FROZEN;

/// The build version: version.txt of an installed build, "dev" otherwise.
const std::string& app_version();

inline constexpr int GUARD_STALE_FACTOR = 3;
inline constexpr const char* SINGLE_INSTANCE_NAME = "Global\\OrbitkeeperSingleInstance";
inline constexpr const char* AGENT_TASK_NAME = "Orbitkeeper";
inline constexpr const char* WATCHDOG_TASK_NAME = "OrbitkeeperWatchdog";

/// An installed build on a managed install: the environment and the switches
/// of config.json no longer move its folders or weaken it.
bool is_managed_installed_build();

fs::path resource_dir();
fs::path state_dir();
fs::path system_state_dir();

/// Where the state folder lies under a home folder: .local/state/Orbitkeeper.
fs::path state_dir_in_home();

fs::path resource_path(const std::string& name);
fs::path state_path(const std::string& name);

fs::path log_path();               // orbitkeeper.log
fs::path config_path();            // config.json
fs::path session_path();           // session.json
fs::path device_path();            // device.json
fs::path line_vocab_path();        // line_vocab.json
fs::path domain_visit_path();      // domain-visit.json
fs::path screencast_token_path();  // screencast_token.json (the screen-sharing grant's restore token)
fs::path disable_request_path();   // disable_request.json
fs::path stand_down_marker_path(); // stood_down.marker
fs::path launch_agent_path();      // autostart.marker
fs::path guard_path();             // guard.json in the system state folder
fs::path managed_marker_path();    // managed.marker in the system state folder
fs::path system_config_path();     // config.json in the system state folder (root's settings)
fs::path disable_seen_path();      // disable_seen.json in the system state folder
fs::path blacklist_path();         // blacklist.txt
fs::path tray_icon_path();         // icon.png (icon-menubar.png in a development run)
fs::path logo_path();              // orbitkeeper.png

/// Creates the state folder and its parents; returns its path. The folder is
/// its owner's alone (0700), and one made earlier with a wider mode is
/// narrowed. Never throws (a failure shows up when the caller writes).
fs::path ensure_state_dir();

/// True exactly when managed.marker exists.
bool is_managed_install();

/// The guard file parsed, or nullopt when missing, unreadable or not JSON.
std::optional<Json> read_guard_raw();

/// Whether any rule is active now, with a detail. Fails closed: every doubt
/// answers "active". wall_now is the current wall-clock time.
std::pair<bool, std::string> read_guard(double wall_now);

struct ComponentRow {
  std::string name;
  std::string version;
  std::string detail;
};

/// The build rows (the agent, and the watchdog on a managed install) and
/// whether their versions agree.
std::pair<std::vector<ComponentRow>, bool> components();

/// Machine-wide single-instance lock. Retries every 0.25 s until timeout; on
/// failure logs "Another Orbitkeeper is already running — exiting." through log.
bool acquire_single_instance_lock(double timeout = 6.0, const LogFn& log = {});

/// The pending disable request's unlock time: nullopt when the file is missing,
/// not JSON, not an object, or its unlock_at is missing or not a number.
std::optional<double> read_disable_unlock_at();

/// The login session's token: nullopt when session.json is missing, not JSON, or
/// has no or an empty token. Read afresh on every call.
std::optional<std::string> read_session_token();

}  // namespace orbitkeeper
