/*
 * Turns the adapter's tool outcomes into installer steps and status queries. Registrations go
 * through registered(), which builds the printed line from this system's terms, while the agent's
 * autostart marker and the managed marker are written or removed beside them. A marker failure
 * never fails a registration or a removal.
 */
#include "common/autostart.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/json.h"
#include "common/paths.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// On failure the line carries the tool's trimmed output. The privilege hint is added only when
// privilege_hint is set and the lower-cased output contains "denied" or "access", so a watchdog
// refusal reading "Access is denied" gets the hint and an agent refusal never does.
StepResult registered(const AutostartResult& run, const char* name, bool privilege_hint) {
  const AutostartTerms& terms = autostart_terms();
  if (run.ok) return {true, std::string("registered ") + terms.registered_kind + " " + name};
  std::string message = std::string("could not register ") + name + ": " + trimmed(run.output);
  const std::string low = lowered(run.output);
  if (privilege_hint && (low.find("denied") != std::string::npos || low.find("access") != std::string::npos)) {
    message += std::string(" ") + terms.privilege_hint;
  }
  return {false, message};
}

}  // namespace

StepResult register_agent() {
  StepResult result = registered(add_agent_logon_task(), autostart_terms().agent, false);
  if (result.ok) {
    try {
      ensure_state_dir();
      write_text_file(launch_agent_path(), "Orbitkeeper\n");
    } catch (const std::exception&) {
      // The registration stands without its marker; nothing reads the marker.
    }
  }
  return result;
}

StepResult register_watchdog() { return registered(add_watchdog_service(), autostart_terms().watchdog, true); }

StepResult start_watchdog() {
  const AutostartTerms& terms = autostart_terms();
  const std::string named = std::string(terms.registered_kind) + " " + terms.watchdog;
  std::optional<AutostartResult> run = start_watchdog_service();
  // nullopt means no service manager is running, and that counts as success: the registered unit
  // starts at the next boot.
  if (!run) return {true, named + " starts at the next boot"};
  if (run->ok) return {true, "started " + named};
  return {false, std::string("could not start ") + terms.watchdog + ": " + trimmed(run->output)};
}

// The marker is removed on both paths, including before rethrowing when the tool cannot be run.
// Removing with an error_code never throws, so the tool's own exception is the one that escapes.
AutostartResult unregister_agent() {
  AutostartResult result;
  try {
    result = remove_agent_logon_task();
  } catch (...) {
    std::error_code ec;
    fs::remove(launch_agent_path(), ec);
    throw;
  }
  std::error_code ec;
  fs::remove(launch_agent_path(), ec);
  return result;
}

AutostartResult unregister_watchdog() { return remove_watchdog_service(); }

bool agent_registered() { return unit_enabled(false); }
bool watchdog_registered() { return unit_enabled(true); }

StepResult write_managed_marker() {
  const fs::path marker = managed_marker_path();
  try {
    fs::create_directories(marker.parent_path());
    write_text_file(marker, "OrbitkeeperWatchdog\n");
    return {true, "wrote " + marker.string()};
  } catch (const std::exception& e) {
    return {false, "could not write " + marker.string() + ": " + e.what()};
  }
}

void remove_managed_marker() {
  std::error_code ec;
  fs::remove(managed_marker_path(), ec);
}

}  // namespace orbitkeeper
