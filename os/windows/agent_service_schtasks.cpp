// The watchdog's schtasks.exe calls: the agent's logon task Orbitkeeper,
// registered for its user by the installer, and the watchdog's own task
// OrbitkeeperWatchdog. Task names are machine-wide, so the user names no
// task; the exported definition carries the task's own principal, so a
// restore recreates it for the user it was made for, not the system account.

#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"
#include "os/windows/schtasks_output.h"
#include "os/windows/system_tools.h"
#include "os/windows/wide_text.h"
#include "watchdog/agent_service.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

constexpr double TOOL_TIMEOUT_SECONDS = 20;

fs::path task_file(const fs::path& restore_dir) { return restore_dir / L"agent_task.xml"; }

ProcessResult schtasks_run(std::vector<std::string> args, const LogFn& log) {
  args.insert(args.begin(), system_tool("schtasks.exe"));
  ProcessResult run = run_process(args, TOOL_TIMEOUT_SECONDS);
  if (!run.ran && log) log("schtasks failed: could not be run or did not finish in time");
  return run;
}

// A tool that cannot be started counts as exit code 1.
int schtasks(std::vector<std::string> args, const LogFn& log) {
  ProcessResult run = schtasks_run(std::move(args), log);
  return run.ran ? run.exit_code : 1;
}

}  // namespace

std::string agent_registration_name() { return std::string("scheduled task ") + AGENT_TASK_NAME; }

AgentState agent_state(const std::string&, const LogFn& log) {
  return task_state_from_list(schtasks_run({"/query", "/tn", AGENT_TASK_NAME, "/fo", "LIST"}, log));
}

std::optional<std::string> revert_agent_registration_change(const std::string&, const fs::path&,
                                                            bool, const LogFn&) {
  // A task has no overrides beside it to take back: an edit replaces the task
  // itself, and the export at every poll follows it. Only a deleted, ended or
  // disabled task is repaired.
  return std::nullopt;
}

void back_up_agent_registration(const fs::path& restore_dir, const LogFn& log) {
  ProcessResult run = schtasks_run({"/query", "/tn", AGENT_TASK_NAME, "/xml", "ONE"}, log);
  if (!run.ran || run.exit_code != 0) return;
  const std::string file = task_xml_file(run.output);
  if (file.empty()) return;
  // Replaced whole, so a restore never reads half an export.
  try {
    write_text_file_atomic(task_file(restore_dir), file);
  } catch (const std::exception& e) {
    if (log) log(std::string("backup refresh failed: ") + e.what());
  }
}

bool restore_agent_registration(const std::string&, const fs::path& restore_dir, const LogFn& log) {
  const fs::path file = task_file(restore_dir);
  std::error_code ec;
  if (!fs::exists(file, ec)) return false;
  const int code =
      schtasks({"/create", "/tn", AGENT_TASK_NAME, "/xml", narrow(file.wstring()), "/f"}, log);
  if (code == 0) {
    if (log) log(std::string("restored scheduled task ") + AGENT_TASK_NAME);
    return true;
  }
  if (log) log(std::string("could not restore ") + AGENT_TASK_NAME + " from XML (exit " +
               std::to_string(code) + ")");
  return false;
}

void install_files_restored(const std::optional<std::string>&, const LogFn&) {
  // Task Scheduler reads the task's program when it starts it; nothing keeps
  // an older copy of the install's files.
}

bool reenable_agent(const std::string&, const LogFn& log) {
  return schtasks({"/change", "/tn", AGENT_TASK_NAME, "/enable"}, log) == 0;
}

bool start_agent(const std::string&, const LogFn& log) {
  return schtasks({"/run", "/tn", AGENT_TASK_NAME}, log) == 0;
}

void stop_agent(const std::string&, const LogFn& log) { schtasks({"/end", "/tn", AGENT_TASK_NAME}, log); }

void remove_agent(const std::optional<std::string>&, const LogFn& log) {
  schtasks({"/delete", "/tn", AGENT_TASK_NAME, "/f"}, log);
}

void remove_watchdog_registration(const LogFn& log) {
  schtasks({"/delete", "/tn", WATCHDOG_TASK_NAME, "/f"}, log);
}

}  // namespace orbitkeeper
