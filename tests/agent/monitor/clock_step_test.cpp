// A wall clock set an hour back or forward (by hand, or by time
// synchronisation) is no time passing: the heartbeat and the break poll keep
// their pace, a cover and a forced break last their length, the scan pause
// after a cover ends on time, and no wake is seen. Time asleep moves both
// clocks and still counts (the break and loop tests show that).

#include <gtest/gtest.h>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

constexpr double CLOCK_STEPS[] = {-3600, 3600};

class ClockStepTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/logs/meter", {{200, R"({"count": 0})"}});
    host.set_displays(std::vector<DisplayInfo>{{0, 0, 1920, 1080, 1.0, "HDMI-1"}});
  }
  /// Sets the wall clock by step on the first sleep of what runs next, so
  /// in the middle of a cover or a break.
  void step_while_waiting(double step) {
    clock->on_sleep = [this, step, stepped = false]() mutable {
      if (stepped) return;
      stepped = true;
      clock->jump_wall(step);
    };
  }
};

TEST_F(ClockStepTest, PeriodicRequestsKeepTheirPace) {
  struct Case {
    const char* name;
    const char* path;
    double period;
    std::function<void(Monitor&)> due;
  } cases[] = {
      {"heartbeat", "/devices/heartbeat", HEARTBEAT_PERIOD_SECONDS,
       [](Monitor& m) { m.maybe_heartbeat(); }},
      {"break poll", "/logs/meter", PEER_CHECK_EVERY,
       [](Monitor& m) { m.covers().maybe_check_break(); }},
  };
  for (const auto& c : cases) {
    for (double step : CLOCK_STEPS) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(step));
      make();
      monitor->wake_prompt_deadline = 0;
      const size_t before = requests(c.path);
      c.due(*monitor);
      ASSERT_EQ(requests(c.path), before + 1);
      clock->jump_wall(step);
      clock->advance(c.period - 1);
      c.due(*monitor);
      EXPECT_EQ(requests(c.path), before + 1);
      clock->advance(1);
      c.due(*monitor);
      EXPECT_EQ(requests(c.path), before + 2);
    }
  }
}

TEST_F(ClockStepTest, CoversAndBreaksLastTheirLength) {
  struct Case {
    const char* name;
    double length;
    std::function<void(Monitor&)> raise;
  } cases[] = {
      {"first cooldown cover", 30,
       [](Monitor& m) { m.covers().trigger_cooldown("text: 'casino'"); }},
      {"forced break", 600,
       [](Monitor& m) {
         m.note_mission(decode_reply_news(*parse_json(R"({"break": {"secondsRemaining": 600}})")));
         m.covers().serve_break();
       }},
  };
  for (const auto& c : cases) {
    for (double step : CLOCK_STEPS) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(step));
      make();
      const double start = clock->monotonic();
      step_while_waiting(step);
      c.raise(*monitor);
      clock->on_sleep = nullptr;
      EXPECT_DOUBLE_EQ(clock->monotonic() - start, c.length);
    }
  }
}

TEST_F(ClockStepTest, ScansResumeWhenTheGraceAfterACoverEnds) {
  for (double step : CLOCK_STEPS) {
    SCOPED_TRACE(step);
    make();
    monitor->covers().trigger_cooldown("text: 'casino'");
    clock->jump_wall(step);
    const int captures = screen->calls;
    clock->advance(29);
    monitor->scan_once();
    EXPECT_EQ(screen->calls, captures);
    clock->advance(1);
    monitor->scan_once();
    EXPECT_EQ(screen->calls, captures + 1);
  }
}

TEST_F(ClockStepTest, ASetClockIsNoWake) {
  for (double step : CLOCK_STEPS) {
    SCOPED_TRACE(step);
    make();
    location->invalidations.clear();
    double reference = clock->monotonic();
    clock->jump_wall(step);
    monitor->run_pass(reference);
    EXPECT_TRUE(location->invalidations.empty()) << location->invalidations.front();
  }
}

}  // namespace
}  // namespace orbitkeeper
