// The logon registration, the watchdog's unit, the hardening and the stall
// restart through systemctl and chown, against a stand-in systemctl.

#include "common/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/paths.h"
#include "tests/support/fake_tools.h"

namespace orbitkeeper {
namespace {

// fake_tool gives systemctl a shell script to run, arguments_of reports the arguments it received,
// and bin_ is the folder holding that script.
class AutostartSystemdTest : public testing::FakeToolsTest {};

TEST_F(AutostartSystemdTest, DisablesTheUnitWithoutStoppingTheCaller) {
  // With --now systemd would stop the agent that asked, in the middle of
  // its own teardown.
  struct Case {
    const char* name;
    std::string script;
    // The output keeps systemctl's trailing newline as printed.
    AutostartResult result;
  } cases[] = {
      {"removed", "exit 0", {true, ""}},
      {"not registered", "echo 'Unit file orbitkeeper.service does not exist.'; exit 1",
       {false, "Unit file orbitkeeper.service does not exist.\n"}},
  };
  // Each case rewrites the marker first, so its removal is checked after a failed disable as well
  // as a successful one.
  for (const auto& c : cases) {
    fake_tool("systemctl", c.script);
    ensure_state_dir();
    write_text_file(launch_agent_path(), "Orbitkeeper\n");
    const AutostartResult result = unregister_agent();
    EXPECT_EQ(result.ok, c.result.ok) << c.name;
    EXPECT_EQ(result.output, c.result.output) << c.name;
    // The exact list proves no --now is passed.
    EXPECT_EQ(arguments_of("systemctl"),
              (std::vector<std::string>{"--user", "disable", "orbitkeeper.service"}))
        << c.name;
    // The marker goes even when systemctl says the unit was never registered.
    EXPECT_FALSE(fs::exists(launch_agent_path())) << c.name;
  }
}

TEST_F(AutostartSystemdTest, AgentEnablementKeepsToTheInstallsScope) {
  // A managed install enables the agent for every user (/etc/systemd/user)
  // and nowhere else, so the watchdog's teardown and an uninstall, which
  // clear that scope, leave nothing that starts it at the next login. An
  // unmanaged one is each user's own.
  struct Case {
    bool managed;
    std::vector<std::string> calls;  ///< register, query, unregister
  } cases[] = {
      {false,
       {"--user enable orbitkeeper.service", "--user is-enabled orbitkeeper.service",
        "--user disable orbitkeeper.service"}},
      {true,
       {"--user unmask orbitkeeper.service", "--global enable orbitkeeper.service",
        "--global is-enabled orbitkeeper.service", "--global disable orbitkeeper.service"}},
  };
  // The script appends each invocation's arguments as one line, recording both the order and the
  // count of systemctl calls across register, query and unregister.
  const fs::path calls = bin_ / "systemctl.calls";
  for (const auto& c : cases) {
    fake_tool("systemctl", "echo \"$*\" >> '" + calls.string() + "'");
    // Cleared so one case's calls are not counted in the next.
    fs::remove(calls);
    // Nothing here removes the managed marker, so the unmanaged case must come first in the list.
    if (c.managed) write_managed_marker();
    EXPECT_TRUE(register_agent().ok) << c.managed;
    EXPECT_TRUE(agent_registered()) << c.managed;
    EXPECT_TRUE(unregister_agent().ok) << c.managed;
    std::vector<std::string> made;
    const std::string text = read_text_file(calls).value_or("");
    // Splits the file into its newline-ended lines, one per call.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      made.push_back(text.substr(start, end - start));
    }
    // Managed: four calls, the user-scope unmask coming before the global enable.
    EXPECT_EQ(made, c.calls) << "managed " << c.managed;
  }
}

TEST_F(AutostartSystemdTest, StallRestartAsksSystemdWithoutWaitingForTheJob) {
  // The restart stops the very agent that asks for it: waiting for the job
  // (no --no-block) would wait for its own end.
  struct Case {
    const char* name;
    std::string script;
    AutostartResult result;
  } cases[] = {
      {"queued", "exit 0", {true, ""}},
      {"no user manager", "echo 'Failed to connect to bus: No medium found' >&2; exit 1",
       {false, "Failed to connect to bus: No medium found\n"}},
  };
  for (const auto& c : cases) {
    fake_tool("systemctl", c.script);
    // The argument list checked below includes --no-block; a refusal returns systemctl's stderr as
    // output rather than throwing.
    const AutostartResult result = restart_agent_task();
    EXPECT_EQ(result.ok, c.result.ok) << c.name;
    EXPECT_EQ(result.output, c.result.output) << c.name;
    EXPECT_EQ(arguments_of("systemctl"),
              (std::vector<std::string>{"--user", "--no-block", "restart", "orbitkeeper.service"}))
        << c.name;
  }
  // No systemctl at all: a failure the caller can log, never an exception.
  std::filesystem::remove(bin_ / "systemctl");
  // With the systemctl script removed, no systemctl can be run at all.
  only_fake_tools();
  const AutostartResult missing = restart_agent_task();
  EXPECT_FALSE(missing.ok);
  // The same fixed message covers both a tool that cannot start and one that runs too long.
  EXPECT_EQ(missing.output, "systemctl could not be run or did not finish in time");
}

// Unlike restart_agent_task, unregister_agent throws when systemctl cannot run, yet the marker is
// already gone by then.
TEST_F(AutostartSystemdTest, MissingSystemctlThrowsAndStillRemovesTheMarker) {
  only_fake_tools();
  ensure_state_dir();
  write_text_file(launch_agent_path(), "Orbitkeeper\n");
  EXPECT_THROW(unregister_agent(), std::runtime_error);
  EXPECT_FALSE(fs::exists(launch_agent_path()));
}

TEST_F(AutostartSystemdTest, RegisteringTheAgentWritesTheMarkerOnlyOnSuccess) {
  struct Case {
    const char* name;
    std::string script;
    StepResult result;
  } cases[] = {
      {"enabled", "exit 0", {true, "registered unit orbitkeeper.service"}},
      {"no unit file", "echo 'Failed to enable unit: Unit file orbitkeeper.service does not exist.' >&2; exit 1",
       {false, "could not register orbitkeeper.service: Failed to enable unit: Unit file "
               "orbitkeeper.service does not exist."}},
  };
  for (const auto& c : cases) {
    // Removed first so a marker left by an earlier case cannot satisfy the check below.
    fs::remove(launch_agent_path());
    fake_tool("systemctl", c.script);
    const StepResult result = register_agent();
    EXPECT_EQ(result.ok, c.result.ok) << c.name;
    // The message is "could not register <unit>: " plus systemctl's stderr without its trailing
    // newline, unlike AutostartResult::output.
    EXPECT_EQ(result.message, c.result.message) << c.name;
    EXPECT_EQ(arguments_of("systemctl"), (std::vector<std::string>{"--user", "enable", "orbitkeeper.service"}))
        << c.name;
    // nullopt means no marker file: a failed enable must not write one.
    EXPECT_EQ(read_text_file(launch_agent_path()),
              c.result.ok ? std::optional<std::string>("Orbitkeeper\n") : std::nullopt)
        << c.name;
  }
}

// Only an "Access denied" refusal gains the root hint; any other failure is reported as is.
TEST_F(AutostartSystemdTest, RefusedWatchdogRegistrationSaysWhenRootIsNeeded) {
  struct Case {
    const char* output;
    std::string message;
  } cases[] = {
      {"Failed to enable unit: Access denied",
       "could not register orbitkeeper-watchdog.service: Failed to enable unit: Access denied "
       "(this one needs root)"},
      {"Failed to enable unit: Unit file orbitkeeper-watchdog.service does not exist.",
       "could not register orbitkeeper-watchdog.service: Failed to enable unit: Unit file "
       "orbitkeeper-watchdog.service does not exist."},
  };
  for (const auto& c : cases) {
    fake_tool("systemctl", std::string("echo '") + c.output + "' >&2; exit 1");
    const StepResult result = register_watchdog();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    // No --user here: the watchdog unit lives in the system scope.
    EXPECT_EQ(arguments_of("systemctl"), (std::vector<std::string>{"enable", "orbitkeeper-watchdog.service"}));
  }
}

TEST_F(AutostartSystemdTest, HardenedSystemFolderIsRootsAndReadableByAll) {
  // Setting owner uid 0 can only succeed as root, so the check would be meaningless otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "handing files to root needs root";
  fs::create_directories(system_state_dir() / "restore");
  // Owner-only here, and the folder then opened to everyone, so hardening must both widen the file
  // to 0644 and narrow the folder to 0755.
  write_text_file(system_state_dir() / "guard.json", "{}", /*owner_only=*/true);
  ::chmod(system_state_dir().c_str(), 0777);
  const StepResult result = harden_system_state_dir();
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "hardened " + system_state_dir().string());
  struct stat info{};
  for (const auto& [path, mode] : {std::pair{system_state_dir(), 0755u},
                                   std::pair{system_state_dir() / "restore", 0755u},
                                   std::pair{system_state_dir() / "guard.json", 0644u}}) {
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The 07777 mask drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, mode) << path;
    EXPECT_EQ(info.st_uid, 0u) << path;
  }
}

}  // namespace
}  // namespace orbitkeeper
