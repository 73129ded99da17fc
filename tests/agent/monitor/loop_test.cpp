#include <gtest/gtest.h>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

class MonitorLoopTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/devices/heartbeat", {{200, R"({"judgingNeeded": true})"}});
  }
  size_t heartbeats() const { return service.requests("/devices/heartbeat").size(); }
};

TEST_F(MonitorLoopTest, LoginGateLogsOnceEachWay) {
  log_out();
  make();
  monitor->scan_once();
  monitor->scan_once();
  EXPECT_EQ(logs.count("Monitoring inactive (not logged in) — skipping scans."), 1);
  EXPECT_EQ(screen->calls, 0);
  log_in();
  monitor->scan_once();
  monitor->scan_once();
  EXPECT_EQ(logs.count("Monitoring active — resuming scans."), 1);
}

TEST_F(MonitorLoopTest, LockGateLogsOnceEachWay) {
  make();
  lock->signals.screen_saver_on = true;
  monitor->scan_once();
  monitor->scan_once();
  EXPECT_EQ(logs.count("Screen locked/screensaver active — skipping scans."), 1);
  EXPECT_EQ(screen->calls, 0);
  lock->signals.screen_saver_on = false;
  monitor->scan_once();
  EXPECT_EQ(logs.count("Screen active again — resuming scans."), 1);
  EXPECT_EQ(screen->calls, 1);
}

// Any process of the user can claim a lock over D-Bus, so a claim is believed
// only while the frame stays as the last full scan saw it. A claim over a
// changing screen is scanned; over a still one it skips as a lock does, with
// no recheck after a minute and no still-frame reports; the screen moving
// again ends it.
TEST_F(MonitorLoopTest, AClaimedLockIsBelievedOnlyWhileTheFrameStaysStill) {
  make();
  lock->signals.lock_claimed = true;
  for (int pass = 0; pass < 3; ++pass) {
    change_picture(pass + 2);
    monitor->scan_once();
    clock->advance(10);
  }
  EXPECT_EQ(requests("/classify"), 3u);
  EXPECT_EQ(logs.count_containing("Screen locked"), 0);
  EXPECT_EQ(logs.count("Session claims a lock but the screen keeps changing — scanning on."), 1);

  for (int pass = 0; pass < 9; ++pass) {
    monitor->scan_once();
    clock->advance(10);
  }
  EXPECT_EQ(requests("/classify"), 3u);
  EXPECT_EQ(ocr->widths_read.size(), 3u);
  EXPECT_EQ(requests("/logs"), 0u);  // no still-frame reports
  EXPECT_EQ(logs.count("Screen locked/screensaver active — skipping scans."), 1);

  change_picture(9);
  monitor->scan_once();
  EXPECT_EQ(requests("/classify"), 4u);
  EXPECT_EQ(logs.count("Screen active again — resuming scans."), 1);
  EXPECT_EQ(logs.count("Session claims a lock but the screen keeps changing — scanning on."), 2);
}

// The display server's own screensaver is the screen's word: believed at
// once, with or without a claim, and nothing is captured to check it.
TEST_F(MonitorLoopTest, TheDisplayServersScreensaverIsBelievedWithoutACapture) {
  for (bool claimed : {false, true}) {
    logs.clear();
    make();
    lock->signals = {true, claimed};
    change_picture(4);
    monitor->scan_once();
    EXPECT_EQ(screen->calls, 0) << claimed;
    EXPECT_EQ(logs.count("Screen locked/screensaver active — skipping scans."), 1) << claimed;
  }
}

// Each gate before the lock gate keeps the scan from reaching it: with the
// screen locked, a closed earlier gate means no lock line; opened again on the
// same Monitor, the scan goes on to the lock gate.
TEST_F(MonitorLoopTest, EarlierGatesHoldBeforeLater) {
  struct Case {
    const char* name;
    std::function<void(Monitor&)> close;
    std::function<void(Monitor&)> open;
  } cases[] = {
      {"blocking", [](Monitor& m) { m.blocking = true; }, [](Monitor& m) { m.blocking = false; }},
      {"paused", [this](Monitor& m) { m.scan_paused_until = clock->monotonic() + 5; },
       [](Monitor& m) { m.scan_paused_until = 0; }},
      {"logged out", [this](Monitor&) { log_out(); }, [this](Monitor&) { log_in(); }},
      {"judging not needed",
       [](Monitor& m) { m.note_mission(decode_reply_news(Json{{"judgingNeeded", false}})); },
       [](Monitor& m) { m.note_mission(decode_reply_news(Json{{"judgingNeeded", true}})); }},
  };
  for (const auto& c : cases) {
    logs.clear();
    make();
    lock->signals.screen_saver_on = true;
    c.close(*monitor);
    monitor->scan_once();
    EXPECT_EQ(logs.count_containing("Screen locked"), 0) << c.name;
    c.open(*monitor);
    monitor->scan_once();
    EXPECT_EQ(logs.count_containing("Screen locked"), 1) << c.name;
    EXPECT_EQ(screen->calls, 0) << c.name;
  }
}

TEST_F(MonitorLoopTest, HeartbeatEveryThirtySecondsAndFoldsReply) {
  log_out();
  make();
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 0u);  // logged out: none
  log_in();
  monitor->wake_prompt_deadline = 0;
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 1u);
  EXPECT_EQ(monitor->judging_needed(), true);
  clock->advance(29);
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 1u);
  location->updated = true;  // a move sends at once
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 2u);
  clock->advance(30);
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 3u);
}

TEST_F(MonitorLoopTest, WakeGraceForcesHeartbeatAndWaitsForPosition) {
  make();
  monitor->maybe_heartbeat();
  monitor->on_resume();
  EXPECT_EQ(location->invalidations.back(), "resumed from sleep");
  clock->advance(1);
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 2u);
  EXPECT_GT(monitor->wake_prompt_deadline, 0);  // position still pending: grace kept
  clock->advance(8);
  monitor->maybe_heartbeat();  // grace over: forced again, then cleared
  EXPECT_EQ(heartbeats(), 3u);
  EXPECT_EQ(monitor->wake_prompt_deadline, 0);
}

TEST_F(MonitorLoopTest, SleepGapDetectsWake) {
  struct Case {
    int scan_interval;
    double gap;
    bool wake;
  } cases[] = {{10, 60, false}, {10, 61, true}, {30, 120, false}, {30, 121, true}};
  for (const auto& c : cases) {
    make({{"scan_interval", c.scan_interval}});
    location->invalidations.clear();
    monitor->last_heartbeat = 5;
    double reference = clock->monotonic();
    clock->advance(c.gap);
    monitor->run_pass(reference);
    bool woke = !location->invalidations.empty();
    EXPECT_EQ(woke, c.wake) << c.scan_interval << " " << c.gap;
    if (c.wake) {
      EXPECT_EQ(location->invalidations[0],
                "woke after " + std::to_string(static_cast<int>(c.gap)) + "s asleep");
      EXPECT_FALSE(std::isnan(monitor->scan_health_floor.load()));
    }
  }
}

TEST_F(MonitorLoopTest, PassWaitsScanIntervalAndStampsSuccess) {
  make({{"scan_interval", 5}});
  double start = clock->monotonic();
  double reference = clock->monotonic();
  monitor->run_pass(reference);
  EXPECT_DOUBLE_EQ(clock->monotonic() - start, 5);
  EXPECT_DOUBLE_EQ(monitor->last_scan_loop_at.load(), start);
  EXPECT_DOUBLE_EQ(monitor->server.last_scan_loop_at.load(), start);
  // The first success asks for a prompt heartbeat carrying the loop's age.
  EXPECT_EQ(monitor->last_heartbeat, 0);
  monitor->run_pass(reference);
  auto body = service.requests("/devices/heartbeat").back().json();
  EXPECT_DOUBLE_EQ(body["scanLoopAgeSeconds"].get<double>(), 5);
}

// A zero interval would make the loop spin; a negative or NaN one is no better.
TEST_F(MonitorLoopTest, UnusableScanIntervalFallsBackToTheDefault) {
  struct Case {
    const char* name;
    Json interval;
    const char* line;
  } cases[] = {
      {"zero", 0, "scan_interval 0 is not usable — scanning every 10 seconds."},
      {"negative", -5, "scan_interval -5 is not usable — scanning every 10 seconds."},
      {"not a number", std::nan(""), "scan_interval nan is not usable — scanning every 10 seconds."},
  };
  for (const auto& c : cases) {
    logs.clear();
    make({{"scan_interval", c.interval}});
    EXPECT_EQ(logs.count(c.line), 1) << c.name;
    EXPECT_DOUBLE_EQ(monitor->sleep_gap(), 60) << c.name;
    double start = clock->monotonic();
    double reference = clock->monotonic();
    monitor->run_pass(reference);
    EXPECT_DOUBLE_EQ(clock->monotonic() - start, 10) << c.name;
  }
}

// A failure that escapes a pass is logged, the pass still waits its interval,
// the failed pass does not count as a success, and the next pass runs as usual.
TEST_F(MonitorLoopTest, ScanErrorIsLoggedAndTheLoopGoesOn) {
  make();
  front->failure = "window list vanished";
  double start = clock->monotonic();
  double reference = clock->monotonic();
  monitor->run_pass(reference);
  EXPECT_EQ(logs.count("scan error: window list vanished"), 1);
  EXPECT_DOUBLE_EQ(clock->monotonic() - start, 10);
  EXPECT_TRUE(std::isnan(monitor->last_scan_loop_at.load()));

  front->failure.reset();
  change_picture(2);
  monitor->run_pass(reference);
  EXPECT_EQ(logs.count_containing("scan error"), 1);
  EXPECT_DOUBLE_EQ(monitor->last_scan_loop_at.load(), start + 10);
  EXPECT_EQ(service.requests("/classify").size(), 1u);
}

TEST_F(MonitorLoopTest, DeregisteredSignsOut) {
  service.script("/devices/heartbeat", {{409, R"({"deregistered": true})"}});
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"}});
  monitor->covers().show_overlay();
  ASSERT_FALSE(host.open().empty());
  monitor->blocking = true;
  monitor->maybe_heartbeat();
  EXPECT_EQ(logs.count("This PC was removed from the account — signing out."), 1);
  EXPECT_FALSE(monitor->server.is_logged_in());
  EXPECT_FALSE(monitor->server.deregistered);
  EXPECT_FALSE(monitor->blocking);
  EXPECT_TRUE(host.open().empty());
  clock->advance(60);
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 1u);
  // The user is told once, in the device's own words.
  auto shown = notifier->all();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Orbitkeeper signed out");
  EXPECT_EQ(shown[0].body, "This PC was removed from your Orbitkeeper account, so it has been "
                           "signed out and is no longer monitored.");
  EXPECT_EQ(shown[0].url, "");
}

TEST_F(MonitorLoopTest, PowerListenerUnavailableFallsBackToWallClock) {
  make();
  monitor->start_power_listener();
  EXPECT_EQ(logs.count("power notifications unavailable (no power notifications on this "
                       "platform) — using wall-clock wake detection only."),
            1);
  EXPECT_EQ(monitor->power, nullptr);
}

}  // namespace
}  // namespace orbitkeeper
