// orbitkeeperctl.exe of the package against Wine's own schtasks.exe, for what
// it does: /create from task XML, which parses the definition and stores the
// task, and /delete, which fails on a task that does not exist. (Wine answers
// /query and /run with success without doing either, and its icacls changes
// nothing: those are checked against stand-ins in ctl_tools_test.cpp.)

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_state.h"
#include "tests/windows/ctl_program_folder.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;

fs::path stored_task(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return fs::path(std::wstring(folder, length)) / L"Tasks" / name;
}

// The markers go to the test's own folders, so that no other test in this
// prefix sees a managed install.
class CtlWineSchtasks : public testing::TempStateTest {};

TEST_F(CtlWineSchtasks, TasksAreStoredFromTheirDefinitionsAndDeleted) {
  const fs::path program = testing::make_program_folder(root_ / "program");
  auto ctl = [&](const std::vector<std::string>& args) { return testing::run_ctl(program, args); };
  ctl({"setup", "uninstall"});  // whatever an earlier run left
  ASSERT_FALSE(fs::exists(stored_task(L"Orbitkeeper")));

  ProcessResult run = ctl({"setup", "install-agent"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "registered scheduled task Orbitkeeper\n");
  // Wine keeps what it understood of the definition; the settings that tell
  // the two tasks apart are among it.
  std::string stored = file_bytes(stored_task(L"Orbitkeeper"));
  EXPECT_NE(stored.find("<Description>Keeps the Orbitkeeper monitor running for this user.</Description>"),
            std::string::npos) << stored;
  EXPECT_NE(stored.find("<Hidden>false</Hidden>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("<AllowHardTerminate>true</AllowHardTerminate>"), std::string::npos) << stored;

  run = ctl({"setup", "install-watchdog"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("registered scheduled task OrbitkeeperWatchdog\n"), std::string::npos) << run.output;
  stored = file_bytes(stored_task(L"OrbitkeeperWatchdog"));
  EXPECT_NE(stored.find("<Description>Orbitkeeper's privileged watchdog.</Description>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("<Hidden>true</Hidden>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("<AllowHardTerminate>false</AllowHardTerminate>"), std::string::npos) << stored;

  run = ctl({"setup", "uninstall"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "agent: removed\nwatchdog: removed\n");
  EXPECT_FALSE(fs::exists(stored_task(L"Orbitkeeper")));
  EXPECT_FALSE(fs::exists(stored_task(L"OrbitkeeperWatchdog")));

  // Nothing left to delete: Wine's schtasks fails without a word.
  run = ctl({"setup", "uninstall"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "agent: not registered\nwatchdog: not registered\n");
}

}  // namespace
}  // namespace orbitkeeper
