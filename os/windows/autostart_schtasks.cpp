// The agent starts at logon and the watchdog at boot as Task Scheduler tasks,
// registered from task XML and driven with schtasks.exe; the system state
// folder is hardened with icacls. Both tools are run by their full path in
// the system folder (system_tools.h), so nothing earlier on PATH or in the
// working folder can stand in for them, and every argument is passed on its
// own.

#include <windows.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/autostart.h"
#include "common/paths.h"
#include "common/platform.h"
#include "os/windows/schtasks_output.h"
#include "os/windows/system_tools.h"
#include "os/windows/task_xml.h"
#include "os/windows/wide_text.h"

namespace orbitkeeper {

namespace {

namespace fs = std::filesystem;

constexpr double COMMAND_TIMEOUT_SECONDS = 30;
constexpr const char* AGENT_TASK = "Orbitkeeper";
constexpr const char* WATCHDOG_TASK = "OrbitkeeperWatchdog";

// One run of a tool: its exit code 0 as ok, and what it printed on either
// stream; a tool that could not start or did not finish is a failed run
// whose output says so.
AutostartResult run_tool(const std::string& tool, std::vector<std::string> args) {
  args.insert(args.begin(), system_tool(tool));
  ProcessResult run = run_process(args, COMMAND_TIMEOUT_SECONDS, /*with_errors=*/true);
  if (!run.ran) return {false, tool + " could not be run or did not finish in time"};
  return {run.exit_code == 0, run.output};
}

AutostartResult schtasks(std::vector<std::string> args) { return run_tool("schtasks.exe", std::move(args)); }

std::string environment(const wchar_t* name) {
  wchar_t value[512];
  const DWORD length = GetEnvironmentVariableW(name, value, 512);
  return length == 0 || length >= 512 ? std::string() : narrow(std::wstring(value, length));
}

// {USERDOMAIN}\{user name}; the bare user name when the domain is unset.
std::string logon_user() {
  wchar_t name[257];
  DWORD size = 257;
  const std::string user = GetUserNameW(name, &size) && size > 0 ? narrow(std::wstring(name, size - 1)) : "";
  return task_user(environment(L"USERDOMAIN"), user);
}

// A file of our own in the user's temporary folder, created anew so that
// nothing placed there beforehand is read as our definition.
std::optional<fs::path> new_task_file(const std::string& bytes) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path path = fs::path(std::wstring(temp, length)) /
                          (L"orbitkeeper-task-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                           std::to_wstring(GetTickCount64() + attempt) + L".xml");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return std::nullopt;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    if (ok) return path;
    DeleteFileW(path.c_str());
    return std::nullopt;
  }
  return std::nullopt;
}

// schtasks /create from the definition, replacing a task of that name; the
// temporary file goes whatever the outcome.
AutostartResult register_task(const char* name, const std::string& xml) {
  const std::optional<fs::path> file = new_task_file(task_file_bytes(xml));
  if (!file) return {false, "could not write the task definition to the temporary folder"};
  AutostartResult result = schtasks({"/create", "/tn", name, "/xml", narrow(file->wstring()), "/f"});
  DeleteFileW(file->c_str());
  return result;
}

bool task_exists(const char* name) { return schtasks({"/query", "/tn", name}).ok; }

bool task_running(const char* name) {
  const AutostartResult query = schtasks({"/query", "/tn", name, "/fo", "LIST"});
  return query.ok && list_says_running(query.output);
}

fs::path beside_running_program(const wchar_t* name) { return fs::path(widen(executable_path())).parent_path() / name; }

std::string quoted(const fs::path& path) { return "\"" + narrow(path.wstring()) + "\""; }

}  // namespace

const AutostartTerms& autostart_terms() {
  static const AutostartTerms terms{
      AGENT_TASK,
      WATCHDOG_TASK,
      "task",
      "scheduled task",
      "(this one needs an elevated prompt)",
      "logon task",
      "schtasks /run /tn Orbitkeeper",
      "agent task Orbitkeeper:      ",
      "watchdog task OrbitkeeperWatchdog: ",
      "  install-agent      register the per-user logon task (no elevation needed)\n"
      "  install-watchdog   register the SYSTEM watchdog task   (run elevated)\n"
      "  uninstall          remove both tasks and the managed marker (run elevated)\n"
      "  status             report what is registered right now\n",
  };
  return terms;
}

std::string agent_command() { return quoted(beside_running_program(L"Orbitkeeper.exe")); }

std::string watchdog_command() { return quoted(beside_running_program(L"OrbitkeeperWatchdog.exe")); }

AutostartResult remove_agent_logon_task() { return schtasks({"/delete", "/tn", AGENT_TASK, "/f"}); }

AutostartResult add_agent_logon_task() { return register_task(AGENT_TASK, agent_task_xml(logon_user(), agent_command())); }

AutostartResult add_watchdog_service() {
  // A boot task that cannot start would stand for a watchdog that never
  // writes the guard, and the managed marker written next would gate quitting
  // on it for good: a package without its watchdog registers nothing.
  const fs::path watchdog = beside_running_program(L"OrbitkeeperWatchdog.exe");
  std::error_code ec;
  if (!fs::is_regular_file(watchdog, ec)) return {false, narrow(watchdog.wstring()) + " is missing"};
  return register_task(WATCHDOG_TASK, watchdog_task_xml(watchdog_command()));
}

std::optional<AutostartResult> start_watchdog_service() { return schtasks({"/run", "/tn", WATCHDOG_TASK}); }

AutostartResult remove_watchdog_service() { return schtasks({"/delete", "/tn", WATCHDOG_TASK, "/f"}); }

bool unit_enabled(bool watchdog) { return task_exists(watchdog ? WATCHDOG_TASK : AGENT_TASK); }

bool agent_running() { return task_running(AGENT_TASK); }

StepResult harden_system_state_dir() {
  const fs::path dir = system_state_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {false, "could not create " + narrow(dir.wstring()) + ": " + ec.message()};
  // Inheritance from %PROGRAMDATA% lets any user create and change files
  // here; an explicit set replaces it: the system and administrators in full,
  // users reading.
  const std::string folder = narrow(dir.wstring());
  const std::vector<std::vector<std::string>> steps = {
      {"/inheritance:r"},
      {"/grant", "*S-1-5-18:(OI)(CI)F"},
      {"/grant", "*S-1-5-32-544:(OI)(CI)F"},
      {"/grant", "*S-1-5-32-545:(OI)(CI)RX"},
  };
  for (const auto& step : steps) {
    std::vector<std::string> args{folder};
    args.insert(args.end(), step.begin(), step.end());
    const AutostartResult run = run_tool("icacls.exe", args);
    if (!run.ok) {
      std::string out = run.output;
      while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
      return {false, "icacls " + folder + " failed: " + out};
    }
  }
  return {true, "hardened " + folder};
}

}  // namespace orbitkeeper
