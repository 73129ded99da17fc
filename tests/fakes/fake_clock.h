#pragma once
// A clock the test moves by hand; sleeping advances it instantly.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "common/clock.h"

namespace orbitkeeper::testing {

class FakeClock final : public Clock {
 public:
  /// Fake time that sleeping may add up to before the clock stops the test.
  /// A wait whose end never comes (a NaN deadline, a deadline that moves on
  /// with every pass) would otherwise spin for ever, since this clock never
  /// takes real time to sleep; two days is far beyond any wait the code has.
  static constexpr double SLEEP_LIMIT = 2 * 24 * 3600;

  explicit FakeClock(double wall = 1'700'000'000, double monotonic = 1000)
      : wall_(wall), monotonic_(monotonic) {}
  double wall() const override { return wall_; }
  double monotonic() const override { return monotonic_; }
  void sleep(double seconds) const override {
    if (seconds > 0) {
      advance(seconds);
      if (slept_.fetch_add(seconds) > SLEEP_LIMIT) {
        // Aborting rather than throwing: the sleeper may be a thread of the
        // code under test, which would not hand the exception to the test.
        std::fprintf(stderr,
                     "FakeClock: sleeps have moved the clock on by more than %.0f s; a wait whose "
                     "end never comes?\n",
                     SLEEP_LIMIT);
        std::abort();
      }
    }
    if (on_sleep) on_sleep();
  }
  /// Moves both clocks forward, as real time passing does, time asleep
  /// included: the monotonic clock counts suspend.
  void advance(double seconds) const {
    wall_ = wall_ + seconds;
    monotonic_ = monotonic_ + seconds;
  }
  /// Moves only the wall clock, either way, as a clock set by hand or by
  /// time synchronisation does.
  void jump_wall(double seconds) const { wall_ = wall_ + seconds; }

  /// Runs after every sleep, on the sleeping thread: lets a test act while the
  /// code under test waits (say, halfway through a cover).
  std::function<void()> on_sleep;

 private:
  mutable std::atomic<double> wall_;
  mutable std::atomic<double> monotonic_;
  mutable std::atomic<double> slept_{0};
};

}  // namespace orbitkeeper::testing
