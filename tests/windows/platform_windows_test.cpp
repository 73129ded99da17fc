// The process-level adapters on Windows, run under Wine: the named mutex,
// child processes, replacing and restricting files, the folders and time.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/paths.h"
#include "common/platform.h"
#include "tests/support/environment.h"
#include "tests/support/owner_only.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

// Run in a child process by the lock tests: exits 10 when the lock named by
// ORBITKEEPER_LOCK_PROBE could be taken, 11 when another process holds it.
TEST(LockProbe, TellsWhetherTheLockIsFree) {
  // The lock name comes from the environment that probe_lock_from_another_process sets; in an
  // ordinary run of the suite it is unset, so the probe skips instead of ending the test binary.
  const char* name = std::getenv("ORBITKEEPER_LOCK_PROBE");
  if (name == nullptr || *name == '\0') GTEST_SKIP() << "only run as the lock tests' child";
  // std::exit ends the whole child binary with this code, so the parent reads 10 or 11 as the
  // process's exit code, and any lock the child took goes away with it.
  std::exit(try_acquire_machine_lock(name) ? 10 : 11);
}

// Runs this same test binary filtered to the LockProbe test, passing the lock name in
// ORBITKEEPER_LOCK_PROBE, and returns the child's exit code: 10 when the lock was free, 11 when
// held elsewhere.
int probe_lock_from_another_process(const std::string& name) {
  testing::set_environment("ORBITKEEPER_LOCK_PROBE", name);
  ProcessResult probe =
      run_process({executable_path(), "--gtest_filter=LockProbe.*"}, 60);
  // Cleared after the child so no later child of this process inherits the name and runs as a
  // probe.
  testing::unset_environment("ORBITKEEPER_LOCK_PROBE");
  EXPECT_TRUE(probe.ran);
  return probe.exit_code;
}

TEST(MachineLockTest, IsHeldUntilTheProcessEndsAndRefusedToEveryoneElse) {
  const std::string name = "Global\\OrbitkeeperTest" + std::to_string(::GetCurrentProcessId());
  // Free: another process takes it, and its end gives it back.
  EXPECT_EQ(probe_lock_from_another_process(name), 10);
  // The probe has to come first: once this process takes the lock it holds it until it ends, so no
  // later probe in this run could find it free.
  EXPECT_TRUE(try_acquire_machine_lock(name));
  // Held: neither this process a second time nor another one gets it.
  EXPECT_FALSE(try_acquire_machine_lock(name));
  EXPECT_EQ(probe_lock_from_another_process(name), 11);
}

class SingleInstanceTest : public testing::TempStateTest {};

TEST_F(SingleInstanceTest, SecondTakerWaitsThenGivesUpWithTheLine) {
  // The second call gets the same wait and must give up after it, passing the line it would log to
  // the callback.
  ASSERT_TRUE(acquire_single_instance_lock(0.5));
  std::string logged;
  EXPECT_FALSE(acquire_single_instance_lock(0.5, [&](const std::string& line) { logged = line; }));
  EXPECT_EQ(logged, "Another Orbitkeeper is already running — exiting.");
}

// The echo helper is expected in the same folder as this test binary, under a name fixed at build
// time.
fs::path echo_program() { return fs::path(executable_path()).parent_path() / ORBITKEEPER_ARGUMENT_ECHO; }

TEST(RunProcessTest, EachArgumentArrivesWhole) {
  // Each argument is a case the command line must quote or escape: spaces, an embedded quote,
  // trailing backslashes that would otherwise escape a closing quote, an empty string, a tab and a
  // two-byte UTF-8 character.
  const std::vector<std::string> arguments = {
      "3", "plain", "with space", "quote\"inside", "trailing\\", "space and trailing\\", "",
      "tab\there", "C:\\Program Files\\x", "\xc3\xbc"};
  std::vector<std::string> argv = {echo_program().string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessResult result = run_process(argv, 60);
  ASSERT_TRUE(result.ran);
  EXPECT_EQ(result.exit_code, 3);
  std::string expected;
  for (const auto& argument : arguments) expected += "[" + argument + "]\n";
  // The C runtime writes text: each line ends in CR LF.
  std::string output = result.output;
  // Erasing one character at the match removes the CR and leaves the LF at the same index, so
  // searching again from there skips nothing; for example "[3]\r\n[plain]\r\n" becomes
  // "[3]\n[plain]\n".
  for (auto at = output.find("\r\n"); at != std::string::npos; at = output.find("\r\n", at)) {
    output.erase(at, 1);
  }
  EXPECT_EQ(output, expected);
}

TEST(RunProcessTest, StandardErrorOnlyWhenAsked) {
  const std::string program = echo_program().string();
  // Without the third argument the child's standard error is not part of output, so its "to
  // errors" text is missing; passing true brings it in.
  EXPECT_EQ(run_process({program, "errors"}, 60).output.find("to errors"), std::string::npos);
  EXPECT_NE(run_process({program, "errors"}, 60, true).output.find("to errors"), std::string::npos);
}

TEST(RunProcessTest, MissingProgramDidNotRun) {
  ProcessResult result = run_process({"orbitkeeper-no-such-program.exe"}, 60);
  EXPECT_FALSE(result.ran);
  // An empty argument list is also reported as not run, not as some other failure.
  EXPECT_EQ(run_process({}, 60).ran, false);
}

TEST(RunProcessTest, TimeOutEndsTheChildAndReportsItDidNotRun) {
  const auto start = std::chrono::steady_clock::now();
  // The one-second limit runs out while the child waits, and a timed-out child counts as not run
  // and keeps no output.
  ProcessResult result = run_process({echo_program().string(), "wait"}, 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.ran);
  EXPECT_TRUE(result.output.empty());
  // The child waits 30 s: returning well before means it was ended, not waited for.
  EXPECT_LT(waited, std::chrono::seconds(20));
}

class FileReplaceTest : public testing::TempStateTest {};

std::string content(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST_F(FileReplaceTest, ReplacesOrCreatesInOneStepAndSaysWhyItCouldNot) {
  const fs::path target = root_ / "guard.json", fresh = root_ / "guard.json.tmp";
  std::string failure;
  write(fresh, "first");
  // The first call has no target to replace, so replace_file must also create it and remove the
  // source.
  ASSERT_TRUE(replace_file(fresh, target, failure)) << failure;  // nothing to replace yet
  EXPECT_EQ(content(target), "first");
  EXPECT_FALSE(fs::exists(fresh));
  write(fresh, "second");
  ASSERT_TRUE(replace_file(fresh, target, failure)) << failure;
  EXPECT_EQ(content(target), "second");
  EXPECT_FALSE(fs::exists(fresh));
  // A missing source fails with a reason in failure and leaves the existing target's content as it
  // was.
  EXPECT_FALSE(replace_file(root_ / "missing.tmp", target, failure));
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(content(target), "second");
}

TEST_F(FileReplaceTest, AtomicWriteOfAnOwnerOnlyFile) {
  const fs::path file = root_ / "screencast_token.json";
  write_text_file_atomic(file, "{\"a\":1}", /*owner_only=*/true);
  EXPECT_EQ(content(file), "{\"a\":1}");
  write_text_file_atomic(file, "{\"a\":2}", /*owner_only=*/true);
  EXPECT_EQ(content(file), "{\"a\":2}");
  // The temporary file beside the target is gone after each write, so the write ends by moving it
  // into place.
  EXPECT_FALSE(fs::exists(root_ / "screencast_token.json.tmp"));
}

TEST_F(FileReplaceTest, OwnerOnlyFilesAndTheStateFolder) {
  const fs::path file = root_ / "session.json";
  write_text_file(file, "{\"token\":\"t\"}", /*owner_only=*/true);
  testing::expect_owner_only(file);
  testing::expect_owner_only(ensure_state_dir());
}

TEST(WindowsFoldersTest, StateFoldersFollowTheVariablesAndOtherwiseTheKnownFolders) {
  // Only the part below the home folder is checked here, as a relative path.
  EXPECT_EQ(state_root_in_home(), fs::path("AppData") / "Local");
  const fs::path local = default_state_root(), program_data = default_system_state_root();
  EXPECT_TRUE(local.is_absolute()) << local;
  EXPECT_EQ(local.filename(), "Local") << local;
  EXPECT_EQ(program_data.filename(), "ProgramData") << program_data;
  // Without the variables the folders are the known folders' (a development
  // build honours the variables, as tests and portable runs use them).
  const std::string saved_local = std::getenv("LOCALAPPDATA") ? std::getenv("LOCALAPPDATA") : "";
  const std::string saved_data = std::getenv("PROGRAMDATA") ? std::getenv("PROGRAMDATA") : "";
  testing::unset_environment("LOCALAPPDATA");
  testing::unset_environment("PROGRAMDATA");
  // With both variables unset the folders must match the known-folder roots read before the
  // variables were removed.
  EXPECT_EQ(state_dir(), local / "Orbitkeeper");
  EXPECT_EQ(system_state_dir(), program_data / "Orbitkeeper");
  // A set LOCALAPPDATA moves the state folder, as the development build honours it.
  testing::set_environment("LOCALAPPDATA", "C:\\elsewhere");
  EXPECT_EQ(state_dir(), fs::path("C:\\elsewhere") / "Orbitkeeper");
  testing::set_environment("LOCALAPPDATA", saved_local);
  testing::set_environment("PROGRAMDATA", saved_data);
}

TEST(WindowsAccountsTest, TheCurrentUserIsFoundByNameWithTheSameHome) {
  auto me = current_user_account();
  ASSERT_TRUE(me);
  EXPECT_FALSE(me->name.empty());
  EXPECT_TRUE(me->home.is_absolute()) << me->home;
  auto by_name = user_account(me->name);
  ASSERT_TRUE(by_name) << me->name;
  EXPECT_EQ(by_name->home, me->home);
  // A name no account has gives an empty result instead of an error.
  EXPECT_FALSE(user_account("orbitkeeper-nobody-by-this-name"));
}

TEST(WindowsTimeTest, CalendarOffsetAndClockAgreeWithTheCRuntime) {
  const std::time_t now = std::time(nullptr);
  auto clock = make_system_clock();
  // The wall clock may differ from the C runtime's time by up to two seconds.
  EXPECT_NEAR(clock->wall(), static_cast<double>(now), 2.0);
  const double before = clock->monotonic();
  clock->sleep(0.05);
  EXPECT_GT(clock->monotonic(), before);
  // Local calendar time is UTC moved by the offset.
  auto offset = utc_offset_seconds(now);
  ASSERT_TRUE(offset);
  std::tm local = local_calendar_time(now);
  // Shifting by the offset and reading the result as UTC gives local time; for example, with an
  // offset of 3600 and 12:00 UTC, both sides read 13:00.
  std::time_t shifted = now + *offset;
  std::tm utc{};
  ::gmtime_s(&utc, &shifted);
  EXPECT_EQ(local.tm_hour, utc.tm_hour);
  EXPECT_EQ(local.tm_min, utc.tm_min);
  EXPECT_EQ(local.tm_mday, utc.tm_mday);
  EXPECT_FALSE(node_name().empty());
  // rfind at position 0 returning 0 means the label starts with "Windows".
  EXPECT_EQ(os_label().rfind("Windows", 0), 0u) << os_label();
}

}  // namespace
}  // namespace orbitkeeper
