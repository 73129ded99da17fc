// orbitkeeperctl run as the user runs it, with the state folders in the
// test's own temporary folder: what it does the same on every system (the
// disable request, its status, the help). The registrations' part of status
// asks the system's own tools, read-only, and is not judged here.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "common/clock.h"
#include "common/disable_delay.h"
#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"
#include "tests/support/console_lines.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

class CtlTest : public testing::TempStateTest {
 protected:
  // The program's output is passed through console_lines before it is returned, so every expected
  // string in these tests is compared against that processed text.
  ProcessResult ctl(std::vector<std::string> args, bool with_errors = false) {
    args.insert(args.begin(), ORBITKEEPER_CTL);
    ProcessResult run = run_process(args, 30, with_errors);
    // A run that never started fails the test here, but its result is still returned so the
    // caller's checks report as well.
    EXPECT_TRUE(run.ran);
    run.output = testing::console_lines(run.output);
    return run;
  }
  // Formats a wall-clock second as local HH:MM:SS, in the form status prints for the unlock time.
  // The cast drops any fraction, so before + 90.99 formats as its whole second.
  static std::string clock_time(double when) {
    std::tm tm = local_calendar_time(static_cast<std::time_t>(when));
    // HH:MM:SS needs 8 characters plus the terminator, well within 16.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
  }
  static double now() { return make_system_clock()->wall(); }
};

TEST_F(CtlTest, DisableThenStatusThenCancel) {
  ensure_state_dir();
  // A delay of 150 seconds, which the message below promises as ~2 minute(s).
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
  // The request file stores both times, exactly the configured delay apart.
  EXPECT_DOUBLE_EQ((*request)["unlock_at"].get<double>() - (*request)["requested_at"].get<double>(), 150);

  // A request due in 90 seconds (and most of a second): the remaining time
  // is judged against the moment the program reads the clock, which lies
  // between these two readings.
  const double before = now();
  // Due 90.99 seconds after the first clock reading.
  const double unlock_at = before + 90.99;
  write_text_file(disable_request_path(), dump_ascii({{"requested_at", before}, {"unlock_at", unlock_at}}));
  run = ctl({"status"});
  const double after = now();
  bool matched = false;
  // Status prints whole seconds left. Every count from the truncated gap at after up to the
  // truncated gap at before is accepted. If the run took 0.5 s, both gaps truncate to 90, so only
  // "1m30s" matches.
  for (auto left = static_cast<long>(unlock_at - after); left <= static_cast<long>(unlock_at - before); ++left) {
    matched = matched || run.output.find("Disable pending: takes effect in " + std::to_string(left / 60) + "m" +
                                         std::to_string(left % 60) + "s (at " + clock_time(unlock_at) +
                                         ").\nRun 'orbitkeeperctl cancel' to keep protection on.\n") !=
                             std::string::npos;
  }
  EXPECT_TRUE(matched) << run.output;

  // Cancel removes the request file; the second cancel still exits 0 and says nothing was pending.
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
  // Each case gives the request file's content, the line status must end with, and the exit code.
  // A wait of 999 - 1000 = -1 seconds, or of 604801 (one more than a week), makes status fail with
  // exit 1.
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
    // Only the end of the output is compared, because the registration lines printed before it
    // depend on the system.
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
    // Each case starts with no request file, so a refused delay is shown to create none.
    ensure_state_dir();
    fs::remove(disable_request_path());
    write_text_file(config_path(), R"({"disable_delay_seconds": )" + c.delay + "}");
    ProcessResult run = ctl({"disable"});
    if (c.promise.empty()) {
      EXPECT_EQ(run.exit_code, 1) << c.delay;
      // The delay is echoed as the program parsed it, so 1e9 appears as 1e+09.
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
  fs::create_directories(system_state_dir());
  // The marker in the system state folder makes the program treat this as a managed install.
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  ensure_state_dir();
  // The user's shorter delay does not shorten root's.
  write_text_file(config_path(), R"({"disable_delay_seconds": 60})");
  ProcessResult run = ctl({"disable"});
  EXPECT_EQ(run.exit_code, 0);
  // The user's 60 seconds gives way to ~15 minute(s), the watchdog's wait.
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
    // Allows for the time the run took plus one second lost to truncation. If the run took 1.4 s
    // and 600 are due, 598 to 600 are accepted.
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
  // The file makes the folder non-empty, so removing it fails.
  write_text_file(disable_request_path() / "kept" / "file", "x");
  for (const char* command : {"disable", "cancel"}) {
    // Both commands must end with exit 1 and a message naming the request path.
    ProcessResult run = ctl({command}, /*with_errors=*/true);
    EXPECT_EQ(run.exit_code, 1) << command << "\n" << run.output;
    EXPECT_NE(run.output.find("orbitkeeperctl: "), std::string::npos) << command << "\n" << run.output;
    EXPECT_NE(run.output.find(disable_request_path().string()), std::string::npos) << run.output;
  }
}

TEST_F(CtlTest, WrongArgumentsPrintTheHelp) {
  // No arguments, an unknown command, and two commands at once are all wrong usage.
  for (const auto& args : {std::vector<std::string>{}, {"pause"}, {"status", "cancel"}}) {
    ProcessResult run = ctl(args);
    EXPECT_EQ(run.exit_code, 1);
    // rfind from position 0 checks that the output begins with the usage line.
    EXPECT_EQ(run.output.rfind("Usage: orbitkeeperctl <command>\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("  cancel    cancel a pending disable request (instant)\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace orbitkeeper
