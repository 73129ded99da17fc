#include "agent/sensing/idle_probe.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

constexpr std::uint32_t MS_PER_DAY = 86'400'000;

TEST(IdleSecondsFromTicks, PastHalfTheRangeStillCountsForward) {
  // 24.9 days of uptime is beyond 2^31 ms, where a signed difference turns negative.
  const std::uint32_t now = 25 * MS_PER_DAY;
  EXPECT_DOUBLE_EQ(idle_seconds_from_ticks(now, now - 1000), 1.0);
}

TEST(IdleSecondsFromTicks, SurvivesTheWrapOfTheTickCounter) {
  const std::uint32_t before_wrap = 0xFFFF'FFFFu - 2000 + 1;  // 2 s before the wrap
  const std::uint32_t after_wrap = 3000;                         // 3 s after it
  EXPECT_DOUBLE_EQ(idle_seconds_from_ticks(after_wrap, before_wrap), 5.0);
}

}  // namespace
}  // namespace orbitkeeper
