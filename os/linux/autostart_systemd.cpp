// The agent starts at login as a systemd user unit, the watchdog at boot as a
// system unit; both are driven with systemctl. The system state folder is
// made root's with chown and chmod.
//
// Where the agent's enablement lives follows the install. A managed install
// keeps to one scope, the global one (/etc/systemd/user): the package enables
// it there, the watchdog repairs it there, and every removal clears it there,
// so no per-user enablement can outlive a teardown. A user cannot undo a
// global enablement, only mask the unit in their own scope, which the
// watchdog's repair lifts. An unmanaged install (a source checkout) has no
// root to lean on: each user enables and disables the unit for themselves.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/autostart.h"
#include "common/paths.h"
#include "common/platform.h"

namespace orbitkeeper {

namespace {

constexpr double COMMAND_TIMEOUT_SECONDS = 30;

AutostartResult systemctl(std::vector<std::string> args) {
  args.insert(args.begin(), "systemctl");
  ProcessResult run = run_process(args, COMMAND_TIMEOUT_SECONDS, /*with_errors=*/true);
  if (!run.ran) return {false, "systemctl could not be run or did not finish in time"};
  return {run.exit_code == 0, run.output};
}

bool make_roots(const std::filesystem::path& path, mode_t mode, std::string& failure) {
  if (::chown(path.c_str(), 0, 0) != 0 || ::chmod(path.c_str(), mode) != 0) {
    failure = path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The systemctl option that names the agent's enablement for this install.
const char* agent_scope() { return is_managed_install() ? "--global" : "--user"; }

std::string beside_running_program(const char* name) {
  return (std::filesystem::path(executable_path()).parent_path() / name).string();
}

}  // namespace

const AutostartTerms& autostart_terms() {
  static const AutostartTerms terms{
      AGENT_UNIT,
      WATCHDOG_UNIT,
      "unit",
      "unit",
      "(this one needs root)",
      "login unit",
      "systemctl --user start orbitkeeper.service",
      "agent unit orbitkeeper.service: ",
      "watchdog unit orbitkeeper-watchdog.service: ",
      "  install-agent      register the per-user login unit (no root needed)\n"
      "  install-watchdog   register the system watchdog unit (run as root)\n"
      "  uninstall          remove both units and the managed marker (run as root)\n"
      "  status             report what is registered right now\n",
  };
  return terms;
}

std::string agent_command() { return beside_running_program("orbitkeeper"); }
std::string watchdog_command() { return beside_running_program("orbitkeeper-watchdog"); }

AutostartResult remove_agent_logon_task() {
  // Without --now: the caller is usually the agent itself, which still has
  // its teardown to finish and then exits on its own.
  ProcessResult run = run_process({"systemctl", agent_scope(), "disable", AGENT_UNIT},
                                  COMMAND_TIMEOUT_SECONDS, /*with_errors=*/true);
  if (!run.ran) throw std::runtime_error("systemctl could not be run");
  return {run.exit_code == 0, run.output};
}

AutostartResult add_agent_logon_task() {
  if (!is_managed_install()) return systemctl({"--user", "enable", AGENT_UNIT});
  // A user's own mask would override the global enablement for them; lifting
  // it is all a user can do here (root has no user manager to ask, so the
  // outcome is not ours to judge). Enabling globally again is a no-op when
  // the link is there, and needs root when it is not.
  systemctl({"--user", "unmask", AGENT_UNIT});
  return systemctl({"--global", "enable", AGENT_UNIT});
}

AutostartResult add_watchdog_service() { return systemctl({"enable", WATCHDOG_UNIT}); }

std::optional<AutostartResult> start_watchdog_service() {
  // Enabling works without a running systemd (a package installed into an
  // image); starting needs one, and the unit starts at the next boot anyway.
  std::error_code ec;
  if (!std::filesystem::exists("/run/systemd/system", ec)) return std::nullopt;
  return systemctl({"start", WATCHDOG_UNIT});
}

AutostartResult remove_watchdog_service() { return systemctl({"disable", "--now", WATCHDOG_UNIT}); }

bool unit_enabled(bool watchdog) {
  return watchdog ? systemctl({"is-enabled", WATCHDOG_UNIT}).ok
                  : systemctl({agent_scope(), "is-enabled", AGENT_UNIT}).ok;
}

bool agent_running() { return systemctl({"--user", "is-active", AGENT_UNIT}).ok; }

StepResult harden_system_state_dir() {
  namespace fs = std::filesystem;
  const fs::path dir = system_state_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {false, "could not create " + dir.string() + ": " + ec.message()};
  std::string failure;
  bool ok = make_roots(dir, 0755, failure);
  for (auto it = fs::recursive_directory_iterator(dir, ec); ok && !ec && it != fs::end(it); it.increment(ec)) {
    if (it->is_symlink(ec)) continue;  // never follow a link out of the folder
    ok = make_roots(it->path(), it->is_directory(ec) ? 0755 : 0644, failure);
  }
  if (!ok) return {false, "could not harden " + failure};
  if (ec) return {false, "could not harden " + dir.string() + ": " + ec.message()};
  return {true, "hardened " + dir.string()};
}

AutostartResult restart_agent_task() {
  // --no-block: the restart stops this very process, so waiting for the job
  // would wait for our own end.
  return systemctl({"--user", "--no-block", "restart", AGENT_UNIT});
}

}  // namespace orbitkeeper
