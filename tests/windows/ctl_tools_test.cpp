// orbitkeeperctl.exe of the package run as the user and the installer run
// it, against the stand-in schtasks.exe and icacls.exe that this test's own
// Wine prefix has in its system folder (fake_system_tool.cpp), with the state
// folders in a temporary folder of the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/windows/task_xml.h"
#include "tests/support/environment.h"
#include "tests/support/temp_state.h"
#include "tests/windows/ctl_program_folder.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;

// Printed when no managed marker exists; expected right after the autostart line.
const std::string UNMANAGED = "Managed install: no (source checkout — nothing gates quitting)\n";
const std::string NO_TASK = "ERROR: The system cannot find the file specified.";

class CtlToolsTest : public testing::TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    fs::create_directories(root_ / "tools");
    ctl_ = testing::make_program_folder(root_ / "program");
    testing::set_environment("ORBIT_FAKE_TOOLS", narrow((root_ / "tools").wstring()));
    testing::set_environment("USERDOMAIN", "WORKGROUP");
  }
  /// The stand-ins' answers: lines "{start of the call}\t{exit code}\t{output}".
  void script(const std::string& lines) { std::ofstream(root_ / "tools" / "script.txt", std::ios::binary) << lines; }
  /// Every tool call since the last look, one a line, arguments after " | ".
  std::vector<std::string> calls() {
    // Removing calls.txt after reading means each call sees only the calls since the previous one;
    // with no file the result is empty.
    std::vector<std::string> lines;
    std::istringstream text(file_bytes(root_ / "tools" / "calls.txt"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    fs::remove(root_ / "tools" / "calls.txt");
    return lines;
  }
  ProcessResult ctl(const std::vector<std::string>& args) { return testing::run_ctl(ctl_, args); }
  // The narrow path of a file beside the copied control tool, as it appears in task commands.
  std::string in_package(const char* name) const { return narrow((root_ / "program" / name).wstring()); }
  fs::path state(const char* name) const { return TempStateTest::state() / name; }

  fs::path ctl_;
};

TEST_F(CtlToolsTest, StatusAsksSchtasksForTheTaskAndItsState) {
  // A script line matches a call by its start, so this one answers any query with the missing-task
  // text; status then makes no LIST query.
  script("schtasks.exe | /query\t1\t" + NO_TASK + "\n");
  ProcessResult run = ctl({"status"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Autostart task (Orbitkeeper): not registered\n" + UNMANAGED + "No disable request pending.\n");
  EXPECT_EQ(calls(), std::vector<std::string>{"schtasks.exe | /query | /tn | Orbitkeeper"});

  // Registered, on a managed install whose watchdog task is gone; the list
  // output's Status line in any letter case decides whether it runs.
  fs::create_directories(system_state());
  // The marker makes the install managed, which adds the watchdog line to the status output.
  std::ofstream(system_state() / "managed.marker") << "OrbitkeeperWatchdog\n";
  struct Case {
    const char* status_line;
    const char* running;
  } cases[] = {{"Status:                               Running", "yes"},
               {"STATUS: running", "yes"},
               {"Status:                               Ready", "no"},
               {"Last Result: running", "no"}};
  for (const auto& c : cases) {
    // Real newlines end script lines, so line breaks inside a tool's output are written as the two
    // characters backslash and n; the watchdog's line being listed first does not fix the order of
    // calls.
    script(std::string("schtasks.exe | /query | /tn | OrbitkeeperWatchdog\t1\t") + NO_TASK +
           "\nschtasks.exe | /query | /tn | Orbitkeeper | /fo | LIST\t0\t\\nTaskName:   Orbitkeeper\\n" +
           c.status_line + "\\n\n");
    run = ctl({"status"});
    // Only the text before the guard section is compared; the Last Result case shows that only a
    // Status line decides whether the task counts as running.
    EXPECT_EQ(run.output.substr(0, run.output.find("Guard: ")),
              std::string("Autostart task (Orbitkeeper): registered\n  currently running: ") + c.running +
                  "\nWatchdog task (OrbitkeeperWatchdog): MISSING\n")
        << c.status_line;
    // Order: existence query, LIST query for the state, then the watchdog's query.
    EXPECT_EQ(calls(), (std::vector<std::string>{"schtasks.exe | /query | /tn | Orbitkeeper",
                                                 "schtasks.exe | /query | /tn | Orbitkeeper | /fo | LIST",
                                                 "schtasks.exe | /query | /tn | OrbitkeeperWatchdog"}));
  }
}

TEST_F(CtlToolsTest, EnableRegistersTheLogonTaskFromATemporaryDefinition) {
  ProcessResult run = ctl({"enable"});
  EXPECT_EQ(run.exit_code, 0);
  const std::string agent = "\"" + in_package("Orbitkeeper.exe") + "\"";
  EXPECT_EQ(run.output, "registered scheduled task Orbitkeeper\nOrbitkeeper will start at your next sign-in. To start it "
                        "now, run " + agent + " or 'schtasks /run /tn Orbitkeeper'.\n");
  const std::vector<std::string> made = calls();
  ASSERT_EQ(made.size(), 1u);
  // The definition's path sits between this prefix and the trailing " | /f", which is 5 characters
  // long.
  const std::string start = "schtasks.exe | /create | /tn | Orbitkeeper | /xml | ";
  ASSERT_EQ(made[0].rfind(start, 0), 0u) << made[0];
  ASSERT_EQ(made[0].substr(made[0].size() - 5), " | /f") << made[0];
  const fs::path definition = widen(made[0].substr(start.size(), made[0].size() - 5 - start.size()));
  EXPECT_EQ(definition.extension(), ".xml");
  // The definition is temporary and must be deleted once schtasks has read it.
  EXPECT_FALSE(fs::exists(definition)) << "the temporary definition was left behind";
  // What schtasks read: this user of this domain, the agent beside the tool.
  wchar_t name[257];
  DWORD size = 257;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(file_bytes(root_ / "tools" / "Orbitkeeper.xml"),
            task_file_bytes(agent_task_xml("WORKGROUP\\" + narrow(std::wstring(name, size - 1)), agent)));
  EXPECT_EQ(file_bytes(state("autostart.marker")), "Orbitkeeper\n");

  // Refused: the tool's words, exit code 1, and the temporary file gone all the same.
  fs::remove(state("autostart.marker"));
  // Registration refused: the tool's own message is passed through and the autostart marker must
  // not be written.
  script("schtasks.exe | /create\t1\tERROR: Access is denied.\\n\n");
  run = ctl({"enable"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "could not register Orbitkeeper: ERROR: Access is denied.\n");
  EXPECT_FALSE(fs::exists(state("autostart.marker")));
  const std::vector<std::string> refused = calls();
  ASSERT_EQ(refused.size(), 1u);
  // The temporary definition is deleted on failure too.
  EXPECT_FALSE(fs::exists(widen(refused[0].substr(start.size(), refused[0].size() - 5 - start.size()))));
}

TEST_F(CtlToolsTest, DisableAndCancelNeedNoTool) {
  ProcessResult run = ctl({"disable"});
  EXPECT_EQ(run.exit_code, 0);
  // disable touches only the user's state folder and reports the pending wait; no tool is called.
  EXPECT_NE(run.output.find("another ~15 minute(s)"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(state("disable_request.json")));
  EXPECT_EQ(ctl({"cancel"}).output, "Pending disable request cancelled. Orbitkeeper stays active.\n");
  // A second cancel finds nothing pending yet still exits 0.
  run = ctl({"cancel"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "No disable request was pending.\n");
  EXPECT_TRUE(calls().empty());
}

TEST_F(CtlToolsTest, WrongArgumentsPrintTheHelp) {
  // No command, an unknown one and two commands each give exit code 1 and the general usage text.
  for (const auto& args : {std::vector<std::string>{}, {"pause"}, {"status", "cancel"}}) {
    ProcessResult run = ctl(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output.rfind("Usage: orbitkeeperctl <command>\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("  enable    register the logon task (instant)\n"), std::string::npos) << run.output;
  }
  // An unknown setup subcommand prints the setup usage instead.
  ProcessResult run = ctl({"setup", "bogus"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "Usage: orbitkeeperctl setup <command>\n\n"
            "  install-agent      register the per-user logon task (no elevation needed)\n"
            "  install-watchdog   register the SYSTEM watchdog task   (run elevated)\n"
            "  uninstall          remove both tasks and the managed marker (run elevated)\n"
            "  status             report what is registered right now\n");
  EXPECT_TRUE(calls().empty());
}

TEST_F(CtlToolsTest, InstallWatchdogHardensRegistersMarksAndStarts) {
  // The system state folder as it appears in icacls arguments and in messages.
  const std::string folder = narrow(system_state().wstring());
  ProcessResult run = ctl({"setup", "install-watchdog"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "hardened " + folder + "\nregistered scheduled task OrbitkeeperWatchdog\nwrote " + folder +
                            "\\managed.marker\nstarted scheduled task OrbitkeeperWatchdog\n");
  std::vector<std::string> made = calls();
  // Four icacls steps, then create and run: inheritance is removed first, then SYSTEM and
  // Administrators get full control and Users read and execute, each inherited by files and
  // subfolders.
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 4),
            (std::vector<std::string>{"icacls.exe | " + folder + " | /inheritance:r",
                                      "icacls.exe | " + folder + " | /grant | *S-1-5-18:(OI)(CI)F",
                                      "icacls.exe | " + folder + " | /grant | *S-1-5-32-544:(OI)(CI)F",
                                      "icacls.exe | " + folder + " | /grant | *S-1-5-32-545:(OI)(CI)RX"}));
  EXPECT_EQ(made[4].rfind("schtasks.exe | /create | /tn | OrbitkeeperWatchdog | /xml | ", 0), 0u) << made[4];
  EXPECT_EQ(made[5], "schtasks.exe | /run | /tn | OrbitkeeperWatchdog");
  EXPECT_EQ(file_bytes(root_ / "tools" / "OrbitkeeperWatchdog.xml"),
            task_file_bytes(watchdog_task_xml("\"" + in_package("OrbitkeeperWatchdog.exe") + "\"")));
  // The marker is written after registration and before the start, as the output order shows.
  EXPECT_EQ(file_bytes(system_state() / "managed.marker"), "OrbitkeeperWatchdog\n");
}

TEST_F(CtlToolsTest, InstallWatchdogStopsAtTheFirstRefusal) {
  const std::string folder = narrow(system_state().wstring());
  struct Case {
    std::string script;
    std::string last_line;
    size_t calls;
  } cases[] = {
      {"icacls.exe | " + folder + " | /grant | *S-1-5-18\t5\tAccess is denied.\\n",
       "icacls " + folder + " failed: Access is denied.", 2},
      {"schtasks.exe | /create\t1\tERROR: Access is denied.",
       "could not register OrbitkeeperWatchdog: ERROR: Access is denied. (this one needs an elevated prompt)", 5},
      {"schtasks.exe | /create\t1\tERROR: The task XML is malformed.",
       "could not register OrbitkeeperWatchdog: ERROR: The task XML is malformed.", 5},
  };
  // Each case refuses one step: the SYSTEM grant is the second call and create the fifth, so no
  // later call is made and the marker is never written; only an access-denied refusal gets the
  // elevation hint.
  for (const auto& c : cases) {
    script(c.script + "\n");
    ProcessResult run = ctl({"setup", "install-watchdog"});
    EXPECT_EQ(run.exit_code, 1) << c.script;
    // The last line starts after the newline that precedes the final one.
    EXPECT_EQ(run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1), c.last_line + "\n") << run.output;
    EXPECT_EQ(calls().size(), c.calls) << c.script;
    EXPECT_FALSE(fs::exists(system_state() / "managed.marker")) << c.script;
  }
}

TEST_F(CtlToolsTest, UninstallReportsEachTaskAndAlwaysSucceeds) {
  fs::create_directories(system_state());
  std::ofstream(system_state() / "managed.marker") << "OrbitkeeperWatchdog\n";
  // A failed watchdog delete with no output is reported as not registered, while the agent's error
  // text is printed as is; uninstall still exits 0.
  script("schtasks.exe | /delete | /tn | OrbitkeeperWatchdog\t1\t\n"
         "schtasks.exe | /delete | /tn | Orbitkeeper\t1\tERROR: The system cannot find the file specified.\\n\n");
  ProcessResult run = ctl({"setup", "uninstall"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "agent: ERROR: The system cannot find the file specified.\nwatchdog: not registered\n");
  // The agent's task is deleted before the watchdog's, and the marker goes whatever the deletes
  // returned.
  EXPECT_EQ(calls(), (std::vector<std::string>{"schtasks.exe | /delete | /tn | Orbitkeeper | /f",
                                               "schtasks.exe | /delete | /tn | OrbitkeeperWatchdog | /f"}));
  EXPECT_FALSE(fs::exists(system_state() / "managed.marker"));

  // An empty script lets every call succeed, so both tasks are reported removed.
  script("");
  EXPECT_EQ(ctl({"setup", "uninstall"}).output, "agent: removed\nwatchdog: removed\n");
}

TEST_F(CtlToolsTest, SetupStatusNamesTasksAndCommandLines) {
  // The watchdog query fails and the agent's LIST query reports Running, so setup status shows the
  // agent running, no watchdog and no managed install.
  script("schtasks.exe | /query | /tn | OrbitkeeperWatchdog\t1\t" + NO_TASK +
         "\nschtasks.exe | /query | /tn | Orbitkeeper | /fo | LIST\t0\tStatus: Running\n");
  ProcessResult run = ctl({"setup", "status"});
  EXPECT_EQ(run.exit_code, 0);
  // Both commands are the quoted executables in the program folder beside the control tool.
  EXPECT_EQ(run.output, "agent task Orbitkeeper:      registered (running)\n"
                        "watchdog task OrbitkeeperWatchdog: not registered\n"
                        "managed install: no\n"
                        "agent command:    \"" + in_package("Orbitkeeper.exe") + "\"\n"
                        "watchdog command: \"" + in_package("OrbitkeeperWatchdog.exe") + "\"\n");
}

}  // namespace
}  // namespace orbitkeeper
