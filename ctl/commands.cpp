/*
 * Implements orbitkeeperctl's commands. run_ctl dispatches on the argument vector to status,
 * enable, disable, cancel or setup. Each writes to the given stream and returns exit code 0 or 1.
 * disable writes a JSON request with requested_at and unlock_at to disable_request_path, cancel
 * deletes that file, and status reads it back through disable_status. On a managed install the
 * waits reported also allow for system_disable_delay.
 */
#include "ctl/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/autostart.h"
#include "common/config.h"
#include "common/disable_delay.h"
#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

std::string help() {
  // The registration term comes from autostart_terms at run time, so the enable line names the
  // platform's own mechanism.
  return std::string(
             "Usage: orbitkeeperctl <command>\n"
             "\n"
             "Controls Orbitkeeper on this computer. Turning protection back on is instant.\n"
             "Turning it off never is: 'disable' only schedules a teardown after the configured\n"
             "delay, which the running agent (or, on a managed install, the watchdog) carries\n"
             "out. There is no quick pause.\n"
             "\n"
             "  status    show autostart, the watchdog, the guard and any pending disable\n"
             "  enable    register the ") +
         autostart_terms().logon_registration +
         " (instant)\n"
         "  disable   schedule teardown after the configured delay\n"
         "  cancel    cancel a pending disable request (instant)\n";
}

const char* CANCEL_HINT = "Run 'orbitkeeperctl cancel' to keep protection on.";

int status(double now, std::ostream& out) {
  const AutostartTerms& terms = autostart_terms();
  const bool registered = agent_registered();
  out << "Autostart " << terms.kind << " (" << terms.agent << "): " << (registered ? "registered" : "not registered")
      << "\n";
  // Whether the agent is running is only asked when it is registered.
  if (registered) out << "  currently running: " << (agent_running() ? "yes" : "no") << "\n";
  if (is_managed_install()) {
    out << "Watchdog " << terms.kind << " (" << terms.watchdog << "): "
        << (watchdog_registered() ? "registered" : "MISSING") << "\n";
    auto [active, detail] = read_guard(now);
    out << "Guard: " << (active ? "a rule is active" : "nothing active") << " — " << detail << "\n";
  } else {
    out << "Managed install: no (source checkout — nothing gates quitting)\n";
  }
  // The exit code of status is that of its disable part.
  return disable_status(now, out);
}

int enable(std::ostream& out) {
  StepResult result = register_agent();
  out << result.message << "\n";
  if (!result.ok) return 1;
  out << "Orbitkeeper will start at your next sign-in. To start it now, run "
      << agent_command() << " or '" << autostart_terms().start_agent_now << "'.\n";
  return 0;
}

int disable(double now, std::ostream& out) {
  Settings cfg = load_config(false);
  const double delay = setting_number(cfg, "disable_delay_seconds", DEFAULT_DISABLE_DELAY_SECONDS);
  // An out-of-range delay is refused before any file is written, so a refusal leaves an earlier
  // request as it was.
  if (!is_sane_disable_delay(delay)) {
    out << "orbitkeeperctl: " << disable_delay_refusal(delay, config_path().string())
        << ". No disable request was made.\n";
    return 1;
  }
  ensure_state_dir();
  // The request records both times, so disable_status can later check the wait unlock_at minus
  // requested_at.
  write_text_file(disable_request_path(), dump_ascii({{"requested_at", now}, {"unlock_at", now + delay}}));
  // A managed install's watchdog holds the request to root's delay as well,
  // counted from when it sees it: the promise names the longer wait.
  const double wait = is_managed_install() ? std::max(delay, system_disable_delay()) : delay;
  // The minutes are floored. A delay of 600 with a system delay of 3600 on a managed install
  // promises ~60 minutes, while 90 seconds alone shows ~1.
  out << "Disable requested. Orbitkeeper will keep running for another ~"
      << static_cast<long long>(std::floor(wait / 60)) << " minute(s) and then shut itself down.\n";
  if (!is_managed_install()) {
    out << "Note: the monitor process itself performs the teardown, so leave it running until the "
           "delay elapses.\n";
  }
  out << "Changed your mind? " << CANCEL_HINT << "\n";
  return 0;
}

int cancel(std::ostream& out) {
  // Any failure but absence is the system's error, not ours to hide.
  if (fs::remove(disable_request_path())) {
    out << "Pending disable request cancelled. Orbitkeeper stays active.\n";
  } else {
    out << "No disable request was pending.\n";
  }
  return 0;
}

std::string outcome_line(const char* label, const AutostartResult& result) {
  std::string output = result.output;
  // Trailing newlines, carriage returns and spaces are stripped. A failure with no output then
  // reads "not registered" rather than an empty reason.
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
    output.pop_back();
  return std::string(label) + ": " + (result.ok ? "removed" : output.empty() ? "not registered" : output);
}

int setup(const std::string& command, std::ostream& out) {
  if (command == "install-agent") {
    StepResult result = register_agent();
    out << result.message << "\n";
    return result.ok ? 0 : 1;
  }
  if (command == "install-watchdog") {
    // The marker goes before the start: a watchdog that finds none exits.
    for (auto step : {harden_system_state_dir, register_watchdog, write_managed_marker, start_watchdog}) {
      StepResult result = step();
      out << result.message << "\n";
      if (!result.ok) return 1;
    }
    return 0;
  }
  if (command == "uninstall") {
    AutostartResult agent;
    // If unregistering the agent throws, that becomes a failed result, so the watchdog is still
    // unregistered and the marker still removed. Uninstall exits 0 whatever the outcomes.
    try {
      agent = unregister_agent();
    } catch (const std::exception& e) {
      agent = {false, e.what()};
    }
    out << outcome_line("agent", agent) << "\n";
    out << outcome_line("watchdog", unregister_watchdog()) << "\n";
    remove_managed_marker();
    return 0;
  }
  if (command == "status") {
    const AutostartTerms& terms = autostart_terms();
    const bool agent = agent_registered();
    out << terms.setup_agent_label << (agent ? "registered" : "not registered")
        << (agent && agent_running() ? " (running)" : "") << "\n";
    out << terms.setup_watchdog_label << (watchdog_registered() ? "registered" : "not registered") << "\n";
    out << "managed install: " << (is_managed_install() ? "yes" : "no") << "\n";
    out << "agent command:    " << agent_command() << "\n";
    out << "watchdog command: " << watchdog_command() << "\n";
    return 0;
  }
  // An empty or unknown setup command prints the platform's setup usage and exits 1.
  out << "Usage: orbitkeeperctl setup <command>\n\n" << autostart_terms().setup_commands;
  return 1;
}

}  // namespace

int disable_status(double now, std::ostream& out) {
  std::error_code ec;
  // With an error_code, a failure to check the path reads as no request rather than throwing.
  if (!fs::exists(disable_request_path(), ec)) {
    out << "No disable request pending.\n";
    return 0;
  }
  const std::optional<Json> request = read_json_object_file(disable_request_path());
  const std::optional<double> unlock_at = request ? json_number(*request, "unlock_at") : std::nullopt;
  if (!unlock_at) {
    // A file that is not a JSON object, or has no numeric unlock_at, is reported but exits 0.
    out << "Disable pending: request file is unreadable — run 'cancel' to clear it.\n";
    return 0;
  }
  // A request that waits less than nothing, or more than a week, was not
  // made by this tool: it is no promise of a time, overdue or otherwise. One
  // without requested_at is judged from now, and only by its length.
  const std::optional<double> requested_at = json_number(*request, "requested_at");
  const double wait = *unlock_at - requested_at.value_or(now);
  // With requested_at, the wait must lie in the sane range. Without it, only the upper bound
  // applies, so with unlock_at 1000 and now 2000 the wait is -1000 and the request is simply
  // overdue. The negated comparison also refuses NaN.
  if (requested_at ? !is_sane_disable_delay(wait) : !(wait <= MAX_DISABLE_DELAY_SECONDS)) {
    out << "orbitkeeperctl: the disable request asks for a wait of " << wait
        << " seconds; it must be between 0 and " << static_cast<long long>(MAX_DISABLE_DELAY_SECONDS)
        << " seconds (one week). Run 'cancel' to clear it.\n";
    return 1;
  }
  double due = *unlock_at;
  if (is_managed_install()) {
    // The watchdog counts root's delay from when it first saw the request;
    // one it has not seen yet waits at least that long from now.
    due = std::max(due, disable_seen_at(*request).value_or(now) + system_disable_delay());
  }
  if (now >= due) {
    out << "Disable pending: overdue, will be torn down on the next scan.\n";
    return 0;
  }
  // 125 seconds left prints "2m5s"; the seconds are truncated.
  const auto left = static_cast<long long>(due - now);
  std::tm at_tm = local_calendar_time(static_cast<std::time_t>(due));
  char at[16];
  // The buffer holds "HH:MM:SS" and its terminator with room to spare.
  std::snprintf(at, sizeof at, "%02d:%02d:%02d", at_tm.tm_hour, at_tm.tm_min, at_tm.tm_sec);
  out << "Disable pending: takes effect in " << left / 60 << "m" << left % 60 << "s (at " << at << ").\n"
      << CANCEL_HINT << "\n";
  return 0;
}

int run_ctl(const std::vector<std::string>& args, double now, std::ostream& out) {
  // setup takes zero or one further argument. Any other count, and any unknown single command,
  // prints help and exits 1.
  if (args.size() == 2 && args[0] == "setup") return setup(args[1], out);
  if (args.size() == 1 && args[0] == "setup") return setup("", out);
  if (args.size() != 1) {
    out << help();
    return 1;
  }
  const std::string& command = args[0];
  if (command == "status") return status(now, out);
  if (command == "enable") return enable(out);
  if (command == "disable") return disable(now, out);
  if (command == "cancel") return cancel(out);
  out << help();
  return 1;
}

}  // namespace orbitkeeper
