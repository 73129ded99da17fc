// The governor of a cover painted on the CPU, against simulated machines:
// each costs a fixed share of a core (what does not depend on the sky's
// rate) plus so much CPU per placement.

#include "agent/covers/sky_governor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace orbitkeeper {
namespace {

struct Machine {
  double fixed_cores;          // CPU a second that the rate does not change
  double seconds_per_placing;  // CPU per placement, over every display
  double used(double interval_ms) const { return fixed_cores + seconds_per_placing * 1000 / interval_ms; }
};

struct GovernorCase {
  const char* name;
  Machine machine;
  double budget;
  double settles_at_ms;  // the interval it must end at, within 5%
};

void PrintTo(const GovernorCase& c, std::ostream* os) { *os << c.name; }

class SkyGovernorTest : public ::testing::TestWithParam<GovernorCase> {};

// The intervals of that many periods, each set from the CPU the machine used
// at the interval before.
std::vector<double> run(SkyGovernor& governor, const Machine& machine, double budget, int periods) {
  std::vector<double> intervals;
  for (int i = 0; i < periods; ++i) intervals.push_back(governor.adjust(machine.used(governor.interval_ms()), budget));
  return intervals;
}

TEST_P(SkyGovernorTest, SettlesWithinBudgetWithoutSwinging) {
  const GovernorCase& c = GetParam();
  SkyGovernor governor;
  EXPECT_DOUBLE_EQ(governor.interval_ms(), SKY_FASTEST_INTERVAL_MS);
  const std::vector<double> intervals = run(governor, c.machine, c.budget, 40);
  EXPECT_NEAR(intervals.back(), c.settles_at_ms, c.settles_at_ms * 0.05);
  for (double interval : intervals) {
    EXPECT_GE(interval, SKY_FASTEST_INTERVAL_MS);
    EXPECT_LE(interval, SKY_SLOWEST_INTERVAL_MS);
  }
  if (c.settles_at_ms < SKY_SLOWEST_INTERVAL_MS) {
    EXPECT_LE(c.machine.used(intervals.back()), c.budget);
  }
  // From the full rate it only ever slows down toward where it settles.
  for (size_t i = 1; i < intervals.size(); ++i) EXPECT_GE(intervals[i], intervals[i - 1] - 1e-9) << "period " << i;
}

// Where used = 0.9 budget: fixed + per placing * 1000 / interval.
double settles(double fixed, double per_placing, double budget) { return per_placing * 1000 / (0.9 * budget - fixed); }

INSTANTIATE_TEST_SUITE_P(
    Machines, SkyGovernorTest,
    ::testing::Values(
        // 100 ms of CPU a frame, as measured on a 1920x1080 Xvfb.
        GovernorCase{"SlowMachineOneDisplay", {0.03, 0.04}, 0.25, settles(0.03, 0.04, 0.25)},
        GovernorCase{"SlowMachineTwoDisplays", {0.06, 0.08}, 0.5, settles(0.06, 0.08, 0.5)},
        GovernorCase{"FastMachineKeepsTheFullRate", {0.02, 0.005}, 0.25, SKY_FASTEST_INTERVAL_MS},
        GovernorCase{"FixedCostOverBudgetSlowsToTheFloor", {0.3, 0.02}, 0.25, SKY_SLOWEST_INTERVAL_MS}),
    [](const ::testing::TestParamInfo<GovernorCase>& info) { return std::string(info.param.name); });

TEST(SkyGovernor, FollowsACostPerPlacementThatChanges) {
  SkyGovernor governor;
  const double budget = 0.25;
  run(governor, {0.03, 0.04}, budget, 40);
  const double before = governor.interval_ms();
  // Placing gets twice as cheap (another page, a lighter sky): it speeds up.
  run(governor, {0.03, 0.02}, budget, 40);
  EXPECT_NEAR(governor.interval_ms(), settles(0.03, 0.02, budget), 1.0);
  EXPECT_LT(governor.interval_ms(), before);
  // And dearer again: it slows back down, within the budget.
  const std::vector<double> slower = run(governor, {0.03, 0.04}, budget, 40);
  EXPECT_NEAR(slower.back(), before, 1.0);
  EXPECT_LE(Machine({0.03, 0.04}).used(slower.back()), budget);
}

TEST(SkyGovernor, ANoisyReadingMovesTheRateByLessThanTheNoise) {
  SkyGovernor governor;
  const Machine machine{0.03, 0.04};
  run(governor, machine, 0.25, 40);
  // Readings a quarter over and a fifth under the truth, in turn.
  double lowest = governor.interval_ms(), highest = lowest;
  for (int i = 0; i < 20; ++i) {
    const double noise = i % 2 == 0 ? 1.25 : 0.8;
    const double interval = governor.adjust(machine.used(governor.interval_ms()) * noise, 0.25);
    lowest = std::min(lowest, interval);
    highest = std::max(highest, interval);
  }
  // Taken at face value they would swing it by half (1.25 / 0.8).
  EXPECT_LT(highest / lowest, 1.3);
}

TEST(SkyGovernor, OneOddReadingMovesTheRateByAtMostAFactorOfTwo) {
  SkyGovernor governor;
  run(governor, {0.03, 0.04}, 0.25, 40);
  const double settled = governor.interval_ms();
  // A page loading costs a core and a half for one period.
  EXPECT_NEAR(governor.adjust(1.5, 0.25), settled * 2, 1e-6);
  SkyGovernor fresh;
  EXPECT_NEAR(fresh.adjust(0, 0.25), SKY_FASTEST_INTERVAL_MS, 1e-9);
  fresh.adjust(1.5, 0.25);
  EXPECT_NEAR(fresh.adjust(0, 0.25), SKY_FASTEST_INTERVAL_MS, 1e-9);
}

struct BudgetCase {
  const char* name;
  std::vector<std::optional<DisplayInfo>> displays;
  double cores;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class CoverBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(CoverBudgetTest, AQuarterCorePer1080pWorthOfPixels) {
  EXPECT_NEAR(cover_cpu_budget(GetParam().displays), GetParam().cores, 1e-9);
}

DisplayInfo display(int width, int height, double scale = 1.0) { return DisplayInfo{0, 0, width, height, scale, ""}; }

INSTANTIATE_TEST_SUITE_P(
    Displays, CoverBudgetTest,
    ::testing::Values(BudgetCase{"One1080p", {display(1920, 1080)}, 0.25},
                      BudgetCase{"Two1080p", {display(1920, 1080), display(1920, 1080)}, 0.5},
                      BudgetCase{"OneUhd", {display(3840, 2160)}, 1.0},
                      BudgetCase{"ScaledTwiceCountsItsPixels", {display(1920, 1080, 2.0)}, 1.0},
                      BudgetCase{"Small720p", {display(1280, 720)}, 0.25 * 1280 * 720 / (1920 * 1080)},
                      BudgetCase{"WherePlacedCountsAsOne", {std::nullopt}, 0.25},
                      BudgetCase{"NoWindowNoBudget", {}, 0.0}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
