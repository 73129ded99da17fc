// orbitkeeperctl run as the user runs it, with the state folders in the
// test's own temporary folder and a stand-in systemctl on PATH.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "common/clock.h"
#include "common/disable_delay.h"
#include "common/paths.h"
#include "common/platform.h"
#include "tests/support/fake_tools.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

const std::string UNMANAGED = "Managed install: no (source checkout — nothing gates quitting)\n";

class CtlTest : public testing::FakeToolsTest {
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
  static std::string clock_time(double when) {
    std::tm tm = local_calendar_time(static_cast<std::time_t>(when));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
  }
  static double now() { return make_system_clock()->wall(); }
};

TEST_F(CtlTest, StatusOnAFreshStateFolder) {
  ProcessResult run = ctl({"status"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Autostart unit (orbitkeeper.service): not registered\n" + UNMANAGED +
                            "No disable request pending.\n");
}

TEST_F(CtlTest, DisableThenStatusThenCancel) {
  ensure_state_dir();
  write_text_file(config_path(), R"({"disable_delay_seconds": 150})");
  ProcessResult run = ctl({"disable"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "Disable requested. Orbitkeeper will keep running for another ~2 minute(s) and then shut "
            "itself down.\n"
            "Note: the monitor process itself performs the teardown, so leave it running until the "
            "delay elapses.\n"
            "Changed your mind? Run 'orbitkeeperctl cancel' to keep protection on.\n");
  auto request = read_json_object_file(disable_request_path());
  ASSERT_TRUE(request.has_value());
  EXPECT_DOUBLE_EQ((*request)["unlock_at"].get<double>() - (*request)["requested_at"].get<double>(), 150);

  // A request due in 90 seconds (and most of a second): the remaining time
  // is judged against the moment the program reads the clock, which lies
  // between these two readings.
  const double before = now();
  const double unlock_at = before + 90.99;
  write_text_file(disable_request_path(), dump_ascii({{"requested_at", before}, {"unlock_at", unlock_at}}));
  run = ctl({"status"});
  const double after = now();
  bool matched = false;
  for (auto left = static_cast<long>(unlock_at - after); left <= static_cast<long>(unlock_at - before); ++left) {
    matched = matched || run.output.find("Disable pending: takes effect in " + std::to_string(left / 60) + "m" +
                                         std::to_string(left % 60) + "s (at " + clock_time(unlock_at) +
                                         ").\nRun 'orbitkeeperctl cancel' to keep protection on.\n") !=
                             std::string::npos;
  }
  EXPECT_TRUE(matched) << run.output;

  run = ctl({"cancel"});
  EXPECT_EQ(run.output, "Pending disable request cancelled. Orbitkeeper stays active.\n");
  EXPECT_FALSE(fs::exists(disable_request_path()));
  run = ctl({"cancel"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "No disable request was pending.\n");
  EXPECT_NE(ctl({"status"}).output.find("No disable request pending."), std::string::npos);
}

TEST_F(CtlTest, StatusOfRequestsThatCannotWaitOrCannotBeRead) {
  ensure_state_dir();
  const double at = now();
  const std::string refused = " seconds; it must be between 0 and 604800 seconds (one week). Run 'cancel' to clear it.\n";
  struct Case {
    std::string file;
    std::string line;
    int exit_code;
  } cases[] = {
      {R"({"unlock_at": )" + std::to_string(at - 10) + "}",
       "Disable pending: overdue, will be torn down on the next scan.\n", 0},
      {dump_ascii({{"requested_at", at - 100}, {"unlock_at", at - 10}}),
       "Disable pending: overdue, will be torn down on the next scan.\n", 0},
      {R"({"unlock_at": "soon"})", "Disable pending: request file is unreadable — run 'cancel' to clear it.\n", 0},
      {"not json", "Disable pending: request file is unreadable — run 'cancel' to clear it.\n", 0},
      // Made with a delay below nothing, or of years: no time is promised.
      {dump_ascii({{"requested_at", 1000}, {"unlock_at", 999}}),
       "orbitkeeperctl: the disable request asks for a wait of -1" + refused, 1},
      {dump_ascii({{"requested_at", 1000}, {"unlock_at", 1000 + 604801}}),
       "orbitkeeperctl: the disable request asks for a wait of 604801" + refused, 1},
      {dump_ascii({{"unlock_at", 1e300}}), "orbitkeeperctl: the disable request asks for a wait of 1e+300" + refused,
       1},
  };
  for (const auto& c : cases) {
    write_text_file(disable_request_path(), c.file);
    ProcessResult run = ctl({"status"});
    const std::string& out = run.output;
    EXPECT_TRUE(out.size() >= c.line.size() && out.compare(out.size() - c.line.size(), c.line.size(), c.line) == 0)
        << c.file << "\n" << out;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.file;
  }
}

TEST_F(CtlTest, DisableRefusesADelayBelowNothingOrOverAWeek) {
  struct Case {
    std::string delay;
    std::string promise;  ///< empty: refused
  } cases[] = {
      {"-1", ""},
      {"604801", ""},
      {"1e9", ""},
      {"0", "~0 minute(s)"},
      {"604800", "~10080 minute(s)"},
  };
  for (const auto& c : cases) {
    ensure_state_dir();
    fs::remove(disable_request_path());
    write_text_file(config_path(), R"({"disable_delay_seconds": )" + c.delay + "}");
    ProcessResult run = ctl({"disable"});
    if (c.promise.empty()) {
      EXPECT_EQ(run.exit_code, 1) << c.delay;
      EXPECT_EQ(run.output, "orbitkeeperctl: disable_delay_seconds in " + config_path().string() + " is " +
                                (c.delay == "1e9" ? std::string("1e+09") : c.delay) +
                                "; it must be between 0 and 604800 seconds (one week). No disable request was "
                                "made.\n");
      EXPECT_FALSE(fs::exists(disable_request_path())) << c.delay;
    } else {
      EXPECT_EQ(run.exit_code, 0) << c.delay;
      EXPECT_NE(run.output.find(c.promise), std::string::npos) << run.output;
      EXPECT_TRUE(fs::exists(disable_request_path())) << c.delay;
    }
  }
}

TEST_F(CtlTest, OnAManagedInstallTheWaitIsTheWatchdogs) {
  systemctl("exit 0");
  fs::create_directories(system_state_dir());
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  ensure_state_dir();
  // The user's shorter delay does not shorten root's.
  write_text_file(config_path(), R"({"disable_delay_seconds": 60})");
  ProcessResult run = ctl({"disable"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("for another ~15 minute(s)"), std::string::npos) << run.output;

  // unlock_at long past: the wait runs from when the watchdog saw the request
  // (or, not seen yet, from now).
  const Json request = {{"unlock_at", 0}};
  write_text_file(disable_request_path(), dump_ascii(request));
  struct Case {
    std::optional<double> seen_ago;  ///< the watchdog's sighting; none: not seen yet
    long left;                       ///< seconds the status promises, 0: overdue
  } cases[] = {{std::nullopt, 900}, {300, 600}, {1000, 0}};
  for (const auto& c : cases) {
    fs::remove(disable_seen_path());
    const double before = now();
    if (c.seen_ago) record_disable_seen(request, before - *c.seen_ago);
    const std::string out = ctl({"status"}).output;
    const double after = now();
    if (c.left == 0) {
      EXPECT_NE(out.find("Disable pending: overdue"), std::string::npos) << out;
      continue;
    }
    bool matched = false;
    for (long left = c.left - static_cast<long>(after - before) - 1; left <= c.left; ++left) {
      matched = matched || out.find("Disable pending: takes effect in " + std::to_string(left / 60) + "m" +
                                    std::to_string(left % 60) + "s") != std::string::npos;
    }
    EXPECT_TRUE(matched) << out;
  }
}

TEST_F(CtlTest, AFileSystemErrorIsAMessageAndAFailureNotAnAbort) {
  // The request path taken by a folder that cannot be removed or replaced.
  fs::create_directories(disable_request_path() / "kept");
  write_text_file(disable_request_path() / "kept" / "file", "x");
  for (const char* command : {"disable", "cancel"}) {
    ProcessResult run = run_process({ORBITKEEPER_CTL, command}, 30, /*with_errors=*/true);
    EXPECT_EQ(run.exit_code, 1) << command << "\n" << run.output;
    EXPECT_NE(run.output.find("orbitkeeperctl: "), std::string::npos) << command << "\n" << run.output;
    EXPECT_NE(run.output.find(disable_request_path().string()), std::string::npos) << run.output;
  }
}

TEST_F(CtlTest, StatusOnAManagedInstallReportsTheWatchdogAndTheGuard) {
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

TEST_F(CtlTest, EnableRegistersTheLoginUnit) {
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

TEST_F(CtlTest, WrongArgumentsPrintTheHelp) {
  for (const auto& args : {std::vector<std::string>{}, {"pause"}, {"status", "cancel"}}) {
    ProcessResult run = ctl(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output.rfind("Usage: orbitkeeperctl <command>\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("  cancel    cancel a pending disable request (instant)\n"), std::string::npos);
  }
}

TEST_F(CtlTest, SetupEntryForTheInstaller) {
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
