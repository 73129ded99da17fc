// Stopping the agent while work that reaches back into the Monitor is still
// on its way. Run under AddressSanitizer, a wrong teardown order shows as a
// use after free or a null dereference.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

using MonitorShutdownTest = testing::MonitorFixture;

TEST_F(MonitorShutdownTest, StopsWithAnAppealInFlightAndAPageMessageQueued) {
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"}});
  using namespace std::chrono_literals;
  // Slow enough that the appeal is still with the service when the Monitor goes.
  service.script("/challenges",
                 {{200, R"({"accepted": true, "reasoning": "Fine."})", 300ms}});
  bool posted = false;
  clock->on_sleep = [&] {
    if (posted) return;
    posted = true;
    const WindowId window = host.open().begin()->first;
    host.post(window, R"({"type": "challenge", "argument": "first"})");
    host.drain();
    ASSERT_TRUE(service.wait_for_requests("/challenges", 1));
    host.hold_delivery();
    host.post(window, R"({"type": "challenge", "argument": "second"})");  // stays queued
  };
  monitor->covers().trigger_cooldown("text: 'casino'");
  clock->on_sleep = nullptr;

  monitor.reset();
  host.drain();  // the queued message is delivered after the Monitor is gone

  // The Monitor waited for the appeal's verdict, and the late message started
  // nothing.
  EXPECT_EQ(logs.count("Challenge accepted — ending this block.") +
                logs.count("Appeal verdict came after its block ended — nothing changed."),
            1);
  EXPECT_EQ(service.requests("/challenges").size(), 1u);
}

}  // namespace
}  // namespace orbitkeeper
