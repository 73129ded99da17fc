#include "common/autostart.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"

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

StepResult registered(const AutostartResult& run, const char* unit, bool needs_root_hint) {
  if (run.ok) return {true, std::string("registered unit ") + unit};
  std::string message = std::string("could not register ") + unit + ": " + trimmed(run.output);
  const std::string low = lowered(run.output);
  if (needs_root_hint && (low.find("denied") != std::string::npos || low.find("access") != std::string::npos)) {
    message += " (this one needs root)";
  }
  return {false, message};
}

std::string beside_running_program(const char* name) {
  return (fs::path(executable_path()).parent_path() / name).string();
}

}  // namespace

StepResult register_agent() {
  StepResult result = registered(add_agent_logon_task(), AGENT_UNIT, false);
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

StepResult register_watchdog() { return registered(add_watchdog_service(), WATCHDOG_UNIT, true); }

StepResult start_watchdog() {
  std::optional<AutostartResult> run = start_watchdog_service();
  if (!run) return {true, std::string("unit ") + WATCHDOG_UNIT + " starts at the next boot"};
  if (run->ok) return {true, std::string("started unit ") + WATCHDOG_UNIT};
  return {false, std::string("could not start ") + WATCHDOG_UNIT + ": " + trimmed(run->output)};
}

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

std::string agent_command() { return beside_running_program("orbitkeeper"); }
std::string watchdog_command() { return beside_running_program("orbitkeeper-watchdog"); }

}  // namespace orbitkeeper
