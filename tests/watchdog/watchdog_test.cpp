// The watchdog's pass where it needs no service manager: the console user
// and their state folder in a development run, and when a disable request
// falls due.

#include "watchdog/watchdog.h"

#include <gtest/gtest.h>

#include "common/disable_delay.h"
#include "common/paths.h"
#include "tests/support/temp_state.h"
#include "tests/watchdog/watchdog_fixture.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

using WatchdogPassTest = testing::WatchdogFixture<testing::TempStateTest>;

TEST_F(WatchdogPassTest, FindsTheNamedStateFolderAndItsUser) {
  auto watchdog = make();
  ASSERT_TRUE(watchdog->user().has_value());
  EXPECT_FALSE(watchdog->user()->empty());
  EXPECT_EQ(watchdog->state_folder(), state());
  fs::remove_all(state());
  watchdog->find_console_user();
  EXPECT_FALSE(watchdog->state_folder().has_value());  // the agent never ran for this user
  EXPECT_TRUE(watchdog->user().has_value());
}

// A managed install honours a request no sooner than the watchdog's own
// sighting plus the delay, whatever unlock time the user wrote.
class WitnessedDisableTest : public WatchdogPassTest {
 protected:
  void SetUp() override {
    WatchdogPassTest::SetUp();
    fs::create_directories(system_state());
    write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  }
  void request(double requested_at, double unlock_at) {
    write_text_file(disable_request_path(),
                    dump_ascii({{"requested_at", requested_at}, {"unlock_at", unlock_at}}));
  }
  /// Passes one tick at a time until the watchdog tears down; the fake
  /// seconds that took from now, or -1 when it did not within limit seconds.
  double seconds_until_teardown(Watchdog& watchdog, double limit = 2 * 24 * 3600) {
    for (double waited = 0; waited <= limit; waited += TICK_SECONDS) {
      if (!watchdog.disable_is_due()) {
        clock->advance(TICK_SECONDS);
        continue;
      }
      return waited;
    }
    return -1;
  }
};

TEST_F(WitnessedDisableTest, WaitsForTheDelayFromItsOwnSightingWhateverTheUnlockTime) {
  struct Case {
    const char* name;
    std::optional<double> unlock_in;    ///< unlock_at written by the user, from now; none: 0
    std::optional<double> system_delay; ///< disable_delay_seconds in root's settings
    const char* user_config;            ///< the user's config.json
    double expected;                    ///< seconds until the teardown, on the tick
  } cases[] = {
      {"unlock_at 0", std::nullopt, std::nullopt, nullptr, 900},
      {"unlock_at 0 and a user's delay of 0", std::nullopt, std::nullopt,
       R"({"disable_delay_seconds": 0})", 900},
      {"due later than the delay", 2000, std::nullopt, nullptr, 2000},
      {"root's shorter delay", std::nullopt, 60, nullptr, 60},
      {"root's delay of none", 30, 0, nullptr, 30},
      {"root's negative delay is refused", std::nullopt, -5, nullptr, 900},
      {"root's delay of a year is refused", std::nullopt, 365 * 86400, nullptr, 900},
  };
  for (const auto& c : cases) {
    for (const auto& file : {disable_seen_path(), system_config_path(), config_path()}) fs::remove(file);
    if (c.system_delay) {
      write_text_file(system_config_path(), dump_ascii({{"disable_delay_seconds", *c.system_delay}}));
    }
    if (c.user_config != nullptr) write_text_file(config_path(), c.user_config);
    auto watchdog = make();
    const double start = clock->wall();
    request(start, c.unlock_in ? start + *c.unlock_in : 0);
    EXPECT_EQ(seconds_until_teardown(*watchdog), c.expected) << c.name;
  }
  EXPECT_EQ(logs.count_containing("disable_delay_seconds in " + system_config_path().string()), 2);
}

TEST_F(WitnessedDisableTest, ASightingOutlivesARestartAndANewRequestIsSeenAfresh) {
  request(1, 2);
  auto first = make();
  EXPECT_FALSE(first->disable_is_due());
  ASSERT_TRUE(fs::exists(disable_seen_path()));
  clock->advance(600);
  first.reset();

  // A restarted watchdog counts the time since the recorded sighting.
  auto restarted = make();
  EXPECT_EQ(seconds_until_teardown(*restarted, 600), 300);

  // Cancelled and made again: the wait begins again with the new request.
  request(clock->wall(), clock->wall());
  EXPECT_EQ(seconds_until_teardown(*restarted), 900);

  // No request: the record goes, so the next request waits in full too.
  fs::remove(disable_request_path());
  EXPECT_FALSE(restarted->disable_is_due());
  EXPECT_FALSE(fs::exists(disable_seen_path()));
}

TEST_F(WitnessedDisableTest, AWallClockSetBackOrForwardDoesNotMoveTheWait) {
  for (double step : {-3600.0, 3600.0}) {
    fs::remove(disable_seen_path());
    auto watchdog = make();
    request(0, 0);
    EXPECT_FALSE(watchdog->disable_is_due());
    clock->jump_wall(step);
    EXPECT_EQ(seconds_until_teardown(*watchdog), 900) << "wall clock moved by " << step;
  }
}

TEST_F(WatchdogPassTest, UnusableDisableRequestsAreIgnored) {
  auto watchdog = make();
  for (const char* text : {R"({"unlock_at": "soon"})", R"({"unlock_at": null})", "[1]", "nope"}) {
    write_text_file(disable_request_path(), text);
    EXPECT_FALSE(watchdog->disable_is_due()) << text;
  }
}

}  // namespace
}  // namespace orbitkeeper
