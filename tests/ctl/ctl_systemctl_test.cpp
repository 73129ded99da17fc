// orbitkeeperctl's registrations through systemctl: run as the user and the
// installer run it, with the state folders in the test's own temporary folder
// and a stand-in systemctl on PATH.

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/paths.h"
#include "common/platform.h"
#include "tests/support/fake_tools.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

const std::string UNMANAGED = "Managed install: no (source checkout — nothing gates quitting)\n";

class CtlSystemctlTest : public testing::FakeToolsTest {
 protected:
  void SetUp() override {
    FakeToolsTest::SetUp();
    // Nothing is registered: every is-enabled query fails, as on a fresh machine.
    systemctl("echo disabled; exit 1");
  }
  /// systemctl runs the body; every call's arguments are noted, one call a line.
  void systemctl(const std::string& body) {
    fake_tool("systemctl", "echo \"$*\" >> '" + (bin_ / "calls").string() + "'\n" + body);
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::string text = read_text_file(bin_ / "calls").value_or("");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  ProcessResult ctl(std::vector<std::string> args) {
    args.insert(args.begin(), ORBITKEEPER_CTL);
    ProcessResult run = run_process(args, 30);
    EXPECT_TRUE(run.ran);
    return run;
  }
  static double now() { return make_system_clock()->wall(); }
};

TEST_F(CtlSystemctlTest, StatusOnAFreshStateFolder) {
  ProcessResult run = ctl({"status"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Autostart unit (orbitkeeper.service): not registered\n" + UNMANAGED +
                            "No disable request pending.\n");
}

TEST_F(CtlSystemctlTest, StatusOnAManagedInstallReportsTheWatchdogAndTheGuard) {
  systemctl("case \"$*\" in *is-active*) exit 3;; esac\nexit 0");
  fs::create_directories(system_state_dir());
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  write_text_file(guard_path(), dump_ascii({{"anyRuleActive", true},
                                            {"activeRules", {"Casino", nullptr, ""}},
                                            {"updatedAt", now()},
                                            {"ttlSeconds", 60}}));
  ProcessResult run = ctl({"status"});
  EXPECT_EQ(run.output,
            "Autostart unit (orbitkeeper.service): registered\n"
            "  currently running: no\n"
            "Watchdog unit (orbitkeeper-watchdog.service): registered\n"
            "Guard: a rule is active — Casino\n"
            "No disable request pending.\n");
}

TEST_F(CtlSystemctlTest, EnableRegistersTheLoginUnit) {
  systemctl("exit 0");
  ProcessResult run = ctl({"enable"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), "registered unit orbitkeeper.service\n");
  EXPECT_NE(run.output.find("Orbitkeeper will start at your next sign-in."), std::string::npos);
  EXPECT_EQ(calls(), std::vector<std::string>{"--user enable orbitkeeper.service"});
  EXPECT_TRUE(fs::exists(launch_agent_path()));

  systemctl("echo 'Failed to enable unit: Unit file orbitkeeper.service does not exist.' >&2; exit 1");
  run = ctl({"enable"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "could not register orbitkeeper.service: Failed to enable unit: Unit file orbitkeeper.service "
            "does not exist.\n");
}

TEST_F(CtlSystemctlTest, SetupEntryForTheInstaller) {
  if (::geteuid() != 0) GTEST_SKIP() << "hardening the system folder needs root";
  // Each call notes whether the managed marker was there: the watchdog must
  // not start before it, or it finds none and exits.
  systemctl("echo \"marker: $(test -e '" + managed_marker_path().string() + "' && echo yes || echo no)\" >> '" +
            (bin_ / "calls").string() + "'");
  ProcessResult run = ctl({"setup", "install-watchdog"});
  EXPECT_EQ(run.exit_code, 0);
  // Without a running systemd (this machine, an image being built) the unit
  // is only enabled, and starts at the next boot.
  const bool systemd_runs = fs::exists("/run/systemd/system");
  EXPECT_EQ(run.output, "hardened " + system_state_dir().string() +
                            "\nregistered unit orbitkeeper-watchdog.service\nwrote " +
                            managed_marker_path().string() + "\n" +
                            (systemd_runs ? "started unit orbitkeeper-watchdog.service\n"
                                          : "unit orbitkeeper-watchdog.service starts at the next boot\n"));
  std::vector<std::string> expected = {"enable orbitkeeper-watchdog.service", "marker: no"};
  if (systemd_runs) expected.insert(expected.end(), {"start orbitkeeper-watchdog.service", "marker: yes"});
  EXPECT_EQ(calls(), expected);
  EXPECT_TRUE(is_managed_install());

  run = ctl({"setup", "status"});
  EXPECT_EQ(run.output.substr(0, run.output.find("agent command:")),
            "agent unit orbitkeeper.service: registered (running)\n"
            "watchdog unit orbitkeeper-watchdog.service: registered\n"
            "managed install: yes\n");
  EXPECT_NE(run.output.find("watchdog command: "), std::string::npos);

  // Nothing registered any more: each label carries the tool's own words.
  systemctl("echo \"Failed to disable unit: Unit file $3 does not exist.\" >&2; exit 1");
  run = ctl({"setup", "uninstall"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "agent: Failed to disable unit: Unit file orbitkeeper.service does not exist.\n"
            "watchdog: Failed to disable unit: Unit file orbitkeeper-watchdog.service does not exist.\n");
  EXPECT_FALSE(is_managed_install());

  // A refused step stops the rest.
  systemctl("echo 'Failed to enable unit: Access denied' >&2; exit 1");
  run = ctl({"setup", "install-watchdog"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("(this one needs root)\n"), std::string::npos) << run.output;
  EXPECT_FALSE(is_managed_install());

  run = ctl({"setup", "bogus"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.rfind("Usage: orbitkeeperctl setup <command>\n", 0), 0u);
}

}  // namespace
}  // namespace orbitkeeper
