#include <gtest/gtest.h>

#include "agent/monitor/monitor.h"
#include "common/paths.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/fake_wifi.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_service.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class MonitorLoopTest : public testing::TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    service.script("/devices/heartbeat", {{200, R"({"judgingNeeded": true})"}});
  }
  std::unique_ptr<Monitor> make(Json overrides = Json::object()) {
    Settings cfg = default_settings();
    cfg["server_url"] = service.base_url();
    for (const auto& [k, v] : overrides.items()) cfg[k] = v;
    MonitorPorts ports{logs.writer(), clock, location, wifi, {}, {}};
    auto fake_lock = std::make_unique<testing::FakeLockProbe>();
    lock = fake_lock.get();
    ports.sensing.lock = std::move(fake_lock);
    return std::make_unique<Monitor>(cfg, std::move(ports));
  }
  void log_in() {
    ensure_state_dir();
    write_text_file(session_path(), R"({"token": "t"})");
  }
  size_t heartbeats() const { return service.requests("/devices/heartbeat").size(); }

  testing::ScriptedService service;
  testing::LogCapture logs;
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  std::shared_ptr<testing::FakeLocation> location = std::make_shared<testing::FakeLocation>();
  std::shared_ptr<testing::FakeWifi> wifi = std::make_shared<testing::FakeWifi>();
  testing::FakeLockProbe* lock = nullptr;  // owned by the newest Monitor
};

TEST_F(MonitorLoopTest, LoginGateLogsOnceEachWay) {
  auto monitor = make();
  monitor->scan_once();
  monitor->scan_once();
  EXPECT_EQ(logs.count("Monitoring inactive (not logged in) — skipping scans."), 1);
  log_in();
  monitor->scan_once();
  monitor->scan_once();
  EXPECT_EQ(logs.count("Monitoring active — resuming scans."), 1);
}

TEST_F(MonitorLoopTest, LockGateLogsOnceEachWay) {
  log_in();
  auto monitor = make();
  lock->locked = true;
  monitor->scan_once();
  monitor->scan_once();
  EXPECT_EQ(logs.count("Screen locked/screensaver active — skipping scans."), 1);
  lock->locked = false;
  monitor->scan_once();
  EXPECT_EQ(logs.count("Screen active again — resuming scans."), 1);
}

TEST_F(MonitorLoopTest, EarlierGatesHoldBeforeLater) {
  log_in();
  auto monitor = make();
  lock->locked = true;
  struct Case {
    const char* name;
    std::function<void(Monitor&)> close;
  } cases[] = {
      {"blocking", [](Monitor& m) { m.blocking = true; }},
      {"paused", [this](Monitor& m) { m.scan_paused_until = clock->wall() + 5; }},
      {"judging not needed", [](Monitor& m) { m.judging_needed = false; }},
  };
  for (const auto& c : cases) {
    auto fresh = make();
    c.close(*fresh);
    fresh->scan_once();
    EXPECT_EQ(logs.count_containing("Screen locked"), 0) << c.name;
  }
  // A null judging flag (the service has not said) does not close the gate.
  monitor->judging_needed.reset();
  monitor->scan_once();
  EXPECT_EQ(logs.count_containing("Screen locked"), 1);
}

TEST_F(MonitorLoopTest, HeartbeatEveryThirtySecondsAndFoldsReply) {
  auto monitor = make();
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 0u);  // logged out: none
  log_in();
  monitor->wake_prompt_deadline = 0;
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 1u);
  EXPECT_EQ(monitor->judging_needed, true);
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
  log_in();
  auto monitor = make();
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
    auto monitor = make({{"scan_interval", c.scan_interval}});
    location->invalidations.clear();
    monitor->last_heartbeat = 5;
    double reference = clock->wall();
    clock->jump_wall(c.gap);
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
  log_in();
  auto monitor = make({{"scan_interval", 5}});
  double start = clock->monotonic();
  double reference = clock->wall();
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

TEST_F(MonitorLoopTest, DeregisteredSignsOut) {
  log_in();
  service.script("/devices/heartbeat", {{409, R"({"deregistered": true})"}});
  auto monitor = make();
  monitor->blocking = true;
  monitor->maybe_heartbeat();
  EXPECT_EQ(logs.count("This PC was removed from the account — signing out."), 1);
  EXPECT_FALSE(monitor->server.is_logged_in());
  EXPECT_FALSE(monitor->server.deregistered);
  EXPECT_FALSE(monitor->blocking);
  clock->advance(60);
  monitor->maybe_heartbeat();
  EXPECT_EQ(heartbeats(), 1u);
}

TEST_F(MonitorLoopTest, PowerListenerUnavailableFallsBackToWallClock) {
  auto monitor = make();
  monitor->start_power_listener();
  EXPECT_EQ(logs.count("power notifications unavailable (no power notifications on this "
                       "platform) — using wall-clock wake detection only."),
            1);
  EXPECT_EQ(monitor->power, nullptr);
}

}  // namespace
}  // namespace orbitkeeper
