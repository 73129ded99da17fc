// The wait before a crashed page comes back, on a clock the test moves.

#include "agent/covers/page_restart_backoff.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace orbitkeeper {
namespace {

struct Crash {
  double uptime;  // seconds the page ran after its last restart (after the start, for the first)
  double delay;   // the wait expected
};

struct BackoffCase {
  const char* name;
  std::vector<Crash> crashes;
};

void PrintTo(const BackoffCase& c, std::ostream* os) { *os << c.name; }

class PageRestartBackoffTest : public ::testing::TestWithParam<BackoffCase> {};

TEST_P(PageRestartBackoffTest, WaitsGrowWhileThePageKeepsDying) {
  PageRestartBackoff backoff;
  double now = 1000.0;
  for (size_t i = 0; i < GetParam().crashes.size(); ++i) {
    const Crash& crash = GetParam().crashes[i];
    now += crash.uptime;
    const double delay = backoff.delay_after_crash(now);
    EXPECT_EQ(delay, crash.delay) << "crash " << i + 1;
    now += delay;  // the restart
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageRestartBackoffTest,
    ::testing::Values(
        BackoffCase{"FirstCrashWaitsOneSecond", {{5, 1}}},
        BackoffCase{"DyingAtOnceDoublesUpToTheCap",
                    {{0.5, 1}, {0.5, 2}, {0.5, 4}, {0.5, 8}, {0.5, 16}, {0.5, 32}, {0.5, 60}, {0.5, 60}}},
        BackoffCase{"UpForAMinuteStartsAfresh", {{0.5, 1}, {0.5, 2}, {0.5, 4}, {60, 1}, {0.5, 2}}},
        BackoffCase{"JustUnderAMinuteStillCounts", {{0.5, 1}, {0.5, 2}, {59.9, 4}}},
        BackoffCase{"EvenAtTheCapAMinuteUpResets",
                    {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {0, 32}, {0, 60}, {60, 1}}}),
    [](const ::testing::TestParamInfo<BackoffCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
