#include "agent/location/location.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location_reader.h"
#include "tests/support/log_capture.h"
#include "tests/support/positions.h"

namespace orbitkeeper {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::LogCapture;
using testing::ScriptedLocationReader;

constexpr double BERLIN_LAT = 52.52, BERLIN_LNG = 13.405;
// How long a test waits to be sure a read did not start.
constexpr auto NO_READ_WAIT = 300ms;

// Waits (in real time, bounded) until the background read has folded its result in.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

LocationReadResult fix_at(std::optional<double> at, double lat = BERLIN_LAT) {
  return {LocationReading{{lat, BERLIN_LNG, 25}, at}, ""};
}

double north_of_berlin(double metres) {
  return testing::lat_north_by(BERLIN_LAT, BERLIN_LNG, metres);
}

class LocationProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { make(true); }
  void make(bool enabled) {
    provider = std::make_unique<LocationProvider>(log.writer(), enabled, reader, clock);
  }
  // The provider goes first; its detached read, if any, is then let go and
  // must end, dropping its share of the reader.
  void TearDown() override {
    provider.reset();
    reader->release();
    EXPECT_TRUE(eventually([&] { return reader.use_count() == 1; }));
  }
  double now() const { return clock->wall(); }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<ScriptedLocationReader> reader = std::make_shared<ScriptedLocationReader>();
  LogCapture log;
  std::unique_ptr<LocationProvider> provider;
};

TEST_F(LocationProviderTest, FirstUseReadsInTheBackgroundAndAnswersFromTheCache) {
  reader->hold();
  reader->script(fix_at(now() - 1));
  EXPECT_EQ(provider->current(), std::nullopt);  // answered at once, before the read lands
  ASSERT_TRUE(reader->wait_for_started(1));
  EXPECT_EQ(reader->last_timeout(), FIX_TIMEOUT_SECONDS);
  reader->release();
  ASSERT_TRUE(eventually([&] { return provider->reading().has_value(); }));
  auto fix = provider->current();
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->lat, BERLIN_LAT);
  EXPECT_EQ(fix->accuracy_m, 25);
  EXPECT_EQ(provider->fix_age(), 1.0);
  EXPECT_TRUE(provider->take_update());
}

struct NextReadCase {
  std::string name;
  bool invalidate_first;  // an invalidation just before the read
  LocationReadResult result;
  double due_after;
};

class NextReadTest : public LocationProviderTest,
                     public ::testing::WithParamInterface<NextReadCase> {};

TEST_P(NextReadTest, NoReadStartsUntilTheNextPollIsDue) {
  const auto& c = GetParam();
  reader->script(c.result);
  if (c.invalidate_first)
    provider->invalidate("session unlocked");
  else
    provider->current();
  ASSERT_TRUE(eventually([&] { return provider->reading() || provider->last_error(); }));
  clock->advance(c.due_after - 0.5);
  provider->current();
  EXPECT_FALSE(reader->wait_for_started(2, NO_READ_WAIT));
  clock->advance(0.5);
  provider->current();
  EXPECT_TRUE(reader->wait_for_started(2));
}

const double T0 = FakeClock().wall();
INSTANTIATE_TEST_SUITE_P(
    Provider, NextReadTest,
    ::testing::Values(NextReadCase{"RoutineReading", false, fix_at(T0), POLL_INTERVAL_SECONDS},
                      NextReadCase{"Failure",
                                   false,
                                   {std::nullopt, "timed out waiting for a fix"},
                                   FAILURE_BACKOFF_SECONDS},
                      NextReadCase{"ReadingThatAnswersTheInvalidation", true, fix_at(T0),
                                   POLL_INTERVAL_SECONDS},
                      NextReadCase{"EchoFromBeforeTheInvalidation", true, fix_at(T0 - 3),
                                   UNCONFIRMED_RETRY_SECONDS}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocationProviderTest, SleepingPastThePollIntervalMakesTheFirstUseRead) {
  reader->script(fix_at(now()));
  provider->current();
  ASSERT_TRUE(eventually([&] { return provider->reading().has_value(); }));
  clock->jump_wall(3600);
  EXPECT_TRUE(provider->current());  // the old fix is still answered meanwhile
  EXPECT_TRUE(reader->wait_for_started(2));
}

struct ConfirmCase {
  std::string name;
  double at_offset;  // measurement time relative to the invalidation
  bool confirmed;
  double stored_offset;
};

class ConfirmTest : public LocationProviderTest,
                    public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmTest, OnlyAReadingFromAfterTheInvalidationSettlesIt) {
  const auto& c = GetParam();
  provider->push_fix(BERLIN_LAT, BERLIN_LNG, 25, now() - 100);
  ASSERT_TRUE(provider->take_update());
  reader->hold();  // the invalidation's own read stays out of the way
  clock->advance(10);
  const double asked = now();
  provider->invalidate("session unlocked");
  EXPECT_TRUE(provider->reading()) << "the old fix stays readable meanwhile";
  EXPECT_FALSE(provider->fix_confirmed());
  EXPECT_TRUE(provider->refresh_pending());

  provider->push_fix(BERLIN_LAT, BERLIN_LNG, 25, asked + c.at_offset);
  EXPECT_EQ(provider->fix_confirmed(), c.confirmed);
  EXPECT_EQ(provider->refresh_pending(), !c.confirmed);
  // Same place: only a settled refresh is news.
  EXPECT_EQ(provider->take_update(), c.confirmed);
  ASSERT_TRUE(provider->reading());
  EXPECT_EQ(provider->reading()->at, asked + c.stored_offset);
}

INSTANTIATE_TEST_SUITE_P(Provider, ConfirmTest,
                         ::testing::Values(ConfirmCase{"ThreeSecondsBeforeIsAnEcho", -3, false, -3},
                                           ConfirmCase{"TwoSecondsBeforeStillAnswers", -2, true,
                                                       -2},
                                           ConfirmCase{"OneSecondBeforeAnswers", -1, true, -1},
                                           ConfirmCase{"AtTheInvalidationAnswers", 0, true, 0},
                                           ConfirmCase{"FutureTimeIsStoredAsNow", 50, true, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LocationProviderTest, ReadingWithoutMeasurementTimeCountsAsMeasuredNow) {
  provider->push_fix(BERLIN_LAT, BERLIN_LNG, 0);
  ASSERT_TRUE(provider->reading());
  EXPECT_EQ(provider->reading()->at, now());
  clock->advance(7);
  EXPECT_EQ(provider->fix_age(), 7.0);
}

TEST_F(LocationProviderTest, FailuresDropTheFixAndAreLoggedOncePerText) {
  provider->push_fix(BERLIN_LAT, BERLIN_LNG, 25, now());
  ASSERT_TRUE(provider->take_update());

  provider->push_error("timed out waiting for a fix");
  EXPECT_EQ(provider->reading(), std::nullopt);
  EXPECT_EQ(provider->fix_age(), std::nullopt);
  EXPECT_EQ(provider->last_error(), "timed out waiting for a fix");
  EXPECT_TRUE(provider->take_update()) << "a lost fix is news";
  provider->push_error("timed out waiting for a fix");
  EXPECT_FALSE(provider->take_update()) << "no fix was held this time";
  EXPECT_EQ(log.count("location unavailable: timed out waiting for a fix"), 1);
  provider->push_error("location services are turned off for this PC");
  EXPECT_EQ(log.count("location unavailable: location services are turned off for this PC"), 1);

  provider->push_fix(BERLIN_LAT, BERLIN_LNG, 25, now());
  EXPECT_EQ(provider->last_error(), std::nullopt);
  provider->push_fix(BERLIN_LAT, BERLIN_LNG, 25, now());
  EXPECT_EQ(log.count("location available again."), 1);
  // The same text after a recovery is news again.
  provider->push_error("timed out waiting for a fix");
  EXPECT_EQ(log.count("location unavailable: timed out waiting for a fix"), 2);
}

TEST_F(LocationProviderTest, FailureSettlesAPendingRefresh) {
  reader->hold();
  provider->invalidate("");
  ASSERT_TRUE(provider->refresh_pending());
  provider->push_error("location permission not granted yet");
  EXPECT_FALSE(provider->refresh_pending());
  EXPECT_TRUE(provider->take_update());
}

// A caller that invalidates and then waits for an answer (the place finder)
// must see only the fresh read's failure, never the one from before.
TEST_F(LocationProviderTest, AnInvalidationForgetsTheLastFailureUntilItsReadLands) {
  provider->push_error("timed out waiting for a fix");
  reader->hold();
  reader->script({std::nullopt, "timed out waiting for a fix"});
  provider->invalidate("adding current location to a rule");
  EXPECT_EQ(provider->last_error(), std::nullopt);
  ASSERT_TRUE(reader->wait_for_started(1));
  reader->release();
  ASSERT_TRUE(eventually([&] { return provider->last_error().has_value(); }));
  EXPECT_EQ(provider->last_error(), "timed out waiting for a fix");
  EXPECT_EQ(log.count("location unavailable: timed out waiting for a fix"), 1)
      << "the same failure again is not news";
}

struct MoveCase {
  std::string name;
  double metres;
  bool moved;
};

class MoveTest : public LocationProviderTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, OnlyAMoveOfAHundredMetresIsNews) {
  provider->push_fix(BERLIN_LAT, BERLIN_LNG, 25, now());
  ASSERT_TRUE(provider->take_update()) << "the first fix is news";
  provider->push_fix(north_of_berlin(GetParam().metres), BERLIN_LNG, 25, now());
  EXPECT_EQ(provider->take_update(), GetParam().moved);
  EXPECT_FALSE(provider->take_update()) << "taking the flag clears it";
  EXPECT_EQ(provider->reading()->fix.lat, north_of_berlin(GetParam().metres)) << "stored either way";
}

INSTANTIATE_TEST_SUITE_P(Provider, MoveTest,
                         ::testing::Values(MoveCase{"NinetyNineMetres", 99, false},
                                           MoveCase{"AHundredMetres", 100, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LocationProviderTest, DisabledProviderNeverReads) {
  make(false);
  EXPECT_FALSE(provider->available());
  EXPECT_EQ(provider->current(), std::nullopt);
  provider->invalidate("monitor start");
  EXPECT_FALSE(provider->refresh_pending());
  EXPECT_FALSE(reader->wait_for_started(1, NO_READ_WAIT));
  EXPECT_EQ(log.count_containing("location"), 0);
}

TEST_F(LocationProviderTest, InvalidateLogsItsReasonAndReadsAtOnce) {
  reader->hold();
  provider->invalidate("woke after 3600s asleep");
  EXPECT_EQ(log.count("location: forcing a refresh (woke after 3600s asleep)"), 1);
  EXPECT_TRUE(reader->wait_for_started(1));
  provider->invalidate("");
  EXPECT_EQ(log.lines().size(), 1u) << "no reason, no line";
}

TEST_F(LocationProviderTest, OneReadAtATime) {
  reader->hold();
  provider->current();
  ASSERT_TRUE(reader->wait_for_started(1));
  provider->invalidate("session unlocked");
  clock->advance(600);
  provider->current();
  provider->invalidate("resumed from sleep");
  EXPECT_FALSE(reader->wait_for_started(2, NO_READ_WAIT));

  // The requests made meanwhile left the next poll due: once the read lands,
  // the next use starts another.
  reader->script(fix_at(now() - 30));
  reader->release();
  ASSERT_TRUE(eventually([&] { return provider->reading().has_value(); }));
  EXPECT_TRUE(provider->refresh_pending()) << "measured before the last invalidation";
  clock->advance(UNCONFIRMED_RETRY_SECONDS);
  provider->current();
  EXPECT_TRUE(reader->wait_for_started(2));
  EXPECT_EQ(reader->most_running(), 1);
}

TEST_F(LocationProviderTest, DestroyingDuringAReadNeitherWaitsForItNorFoldsIt) {
  reader->hold();
  reader->script({std::nullopt, "timed out waiting for a fix"});
  provider->current();
  ASSERT_TRUE(reader->wait_for_started(1));

  auto destroyed = std::async(std::launch::async, [&] { provider.reset(); });
  if (destroyed.wait_for(10s) != std::future_status::ready) {
    reader->release();  // lets a destructor that waits for the read finish, so the failure shows
    FAIL() << "the destructor waited for the read";
  }
  reader->release();
  ASSERT_TRUE(eventually([&] { return reader.use_count() == 1; })) << "the read thread ended";
  EXPECT_EQ(log.count_containing("location unavailable"), 0);
}

// Run under ThreadSanitizer with the threaded tests: each operation hammered
// from a thread of its own while reads come and go, so an access outside the
// mutex has no other synchronisation to hide behind.
TEST_F(LocationProviderTest, CallsFromManyThreadsRaceWithReads) {
  reader->set_fallback(fix_at(std::nullopt));
  std::atomic<bool> stop{false};
  const std::vector<std::function<void(int)>> operations = {
      [&](int i) { provider->invalidate(i % 16 == 0 ? "session unlocked" : ""); },
      [&](int) { provider->current(); },
      [&](int) {
        provider->fix_confirmed();
        provider->reading();
        provider->fix_age();
      },
      [&](int) {
        provider->take_update();
        provider->refresh_pending();
      },
      [&](int i) { provider->push_fix(north_of_berlin(i % 500), BERLIN_LNG, 10, clock->wall()); },
      [&](int i) { provider->push_error(i % 2 ? "timed out waiting for a fix" : "denied"); },
      [&](int) {
        clock->advance(1);
        provider->last_error();
      },
  };
  std::vector<std::thread> callers;
  for (const auto& operation : operations) {
    callers.emplace_back([&] {
      for (int i = 0; i < 100 || !stop; ++i) operation(i);
    });
  }
  EXPECT_TRUE(eventually([&] { return reader->started() >= 5; }));
  stop = true;
  for (auto& c : callers) c.join();
  EXPECT_EQ(reader->most_running(), 1);
}

}  // namespace
}  // namespace orbitkeeper
