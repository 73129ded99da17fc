#pragma once
// The watchdog's pass: honour a due disable request by tearing the managed
// install down; publish the guard from the service's rules (and with it the
// hosts-file section); keep the console user's agent registered and running,
// restoring deleted install files from its own backups and reporting tamper.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"
#include "watchdog/agent_service.h"
#include "watchdog/disable_witness.h"
#include "watchdog/domain_hosts.h"
#include "watchdog/user_folder.h"

namespace orbitkeeper {

inline constexpr double TICK_SECONDS = 10;
inline constexpr double GUARD_POLL_SECONDS = 60;
inline constexpr double WATCHDOG_HTTP_TIMEOUT = 10;

/// "[date time] watchdog: message" on standard output, flushed.
void watchdog_log(const std::string& message);

/// The build: "dev" in a development build; otherwise version.txt from the
/// resource folder, else beside the executable, else "unknown". Read from disk
/// every time, so a stale executable shows up as a mismatch.
std::string watchdog_version();

class Watchdog {
 public:
  Watchdog(std::string server_url, std::shared_ptr<Clock> clock, LogFn log,
           std::filesystem::path hosts_path = hosts_file_path());

  /// One pass as the loop runs it. False when the pass tore the install down
  /// (the program then ends), true otherwise.
  bool pass();

  /// The console user and their state folder as this pass saw them. The
  /// folder counts only when it is a real folder of that user's (no link on
  /// the way down from their home or profile); their files are read through it.
  const std::optional<std::string>& user() const { return user_; }
  std::optional<std::filesystem::path> state_folder() const;

  // The steps of a pass, each best-effort.
  void find_console_user();
  /// On a managed install only once the request has been watched for the
  /// delay (DisableWitness); without the marker as the request says.
  bool disable_is_due();
  void teardown();
  void refresh_guard();
  void refresh_backups();
  bool restore_payload();
  void ensure_agent();
  bool stood_down() const;
  void report_tamper(const std::string& kind);

  /// Where the install lives (install_root of the executable) and where its
  /// backups go; tests point them elsewhere.
  std::filesystem::path install_root;
  std::filesystem::path restore_dir;

 private:
  void write_guard(Json fields);
  /// "removed {path}", or "could not remove {path}: {failure}" when there is
  /// a failure; nothing for a file that was not there.
  void log_removal(const std::filesystem::path& path, bool removed, const std::string& failure);
  void remove_logged(const std::filesystem::path& path);
  bool undo_registration_change(bool running);
  void note_loss();
  /// One of the user's files as a JSON object; nullopt when it is missing,
  /// unreadable (UserFolder::read) or not an object.
  std::optional<Json> read_user_json(const std::string& name) const;
  /// The session's token; empty when there is none.
  std::string session_token() const;

  std::string server_url_;
  std::shared_ptr<Clock> clock_;
  LogFn log_;
  DomainHosts hosts_;
  DisableWitness witness_;
  std::optional<std::string> user_;
  std::optional<UserFolder> state_folder_;
  double next_poll_ = 0;  // monotonic clock; 0 polls on the first pass
  bool agent_lost_ = false;
};

}  // namespace orbitkeeper
