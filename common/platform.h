#pragma once
// The few process-level facilities the shared code needs from the operating
// system. Each operating system's adapter folder implements them.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbitkeeper {

/// Absolute path of the running executable, or empty when it cannot be told.
std::string executable_path();

/// Takes the machine-wide lock of that name once, without waiting. True when this
/// process now holds it; it is held until the process ends and the system frees it.
bool try_acquire_machine_lock(const std::string& name);

struct ProcessResult {
  bool ran = false;        ///< false: could not be started (exit status 127, as a shell
                           ///< reports a missing program), or was killed at the time-out
  int exit_code = -1;      ///< the exit status when it ran to its end
  std::string output;      ///< everything it wrote to standard output; empty after a time-out
};

/// Runs argv[0] (looked up on PATH) with the arguments as given, never through a
/// shell, with no standard input. Waits at most timeout_seconds for it to end,
/// then kills it and everything it started. Its standard error is discarded,
/// or with with_errors captured into output with standard output (tools that
/// explain a refusal only there). Never throws; any thread.
ProcessResult run_process(const std::vector<std::string>& argv, double timeout_seconds,
                          bool with_errors = false);

/// A user's entry in the password database: the system's own record of who
/// they are and where their home is, which nothing in their environment moves.
struct UserAccount {
  std::string name;
  std::uint32_t uid = 0;
  std::filesystem::path home;
};

/// The password-database entry of that user name, or nullopt when there is none.
std::optional<UserAccount> user_account(const std::string& name);

/// The entry of the user this process runs as (its effective user), or nullopt.
std::optional<UserAccount> current_user_account();

/// Moves the file `from` over `to` in one step, so that readers see the old
/// content or the new, never a mix; `to` keeps the folder it is in. False
/// with the reason in failure when the system refused.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& failure);

/// Makes the file or folder its owner's alone (on Linux mode 0600, a folder
/// 0700; on Windows an access list of the owner and the system account, not
/// inherited). Throws std::system_error when the system refuses.
void restrict_to_owner(const std::filesystem::path& path);

/// Where the user's state folders lie when LOCALAPPDATA does not say:
/// $XDG_STATE_HOME or ~/.local/state on Linux, the local application data
/// folder on Windows.
std::filesystem::path default_state_root();

/// The same place relative to a user's home folder (.local/state, or
/// AppData\Local), for a home the caller already knows.
std::filesystem::path state_root_in_home();

/// Where the system state folder lies when PROGRAMDATA does not say, and
/// always in an installed build: /var/lib, or the machine's program data
/// folder on Windows (which no variable of the user's moves).
std::filesystem::path default_system_state_root();

/// Names the calling thread for debuggers and process lists (at most 15 bytes kept).
void set_current_thread_name(const std::string& name);

/// Sets an environment variable of this process unless it is already set.
void set_environment_default(const std::string& name, const std::string& value);

/// The computer's name as the system reports it (node name), or empty.
std::string node_name();

/// The operating-system label sent to the service as the device's "os".
std::string os_label();

/// Local calendar time of an epoch instant (thread-safe).
std::tm local_calendar_time(std::time_t when);

/// Offset of local time from UTC at that instant in seconds, east positive;
/// nullopt when it cannot be determined.
std::optional<long> utc_offset_seconds(std::time_t when);

}  // namespace orbitkeeper
