#pragma once
// A clock the test moves by hand; sleeping advances it instantly.

#include <atomic>
#include <functional>

#include "common/clock.h"

namespace orbitkeeper::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(double wall = 1'700'000'000, double monotonic = 1000)
      : wall_(wall), monotonic_(monotonic) {}
  double wall() const override { return wall_; }
  double monotonic() const override { return monotonic_; }
  void sleep(double seconds) const override {
    if (seconds > 0) advance(seconds);
    if (on_sleep) on_sleep();
  }
  /// Moves both clocks forward, as real time passing does.
  void advance(double seconds) const {
    wall_ = wall_ + seconds;
    monotonic_ = monotonic_ + seconds;
  }
  /// Moves only the wall clock, as a suspended machine sees it... or a clock change.
  void jump_wall(double seconds) const { wall_ = wall_ + seconds; }

  /// Runs after every sleep, on the sleeping thread: lets a test act while the
  /// code under test waits (say, halfway through a cover).
  std::function<void()> on_sleep;

 private:
  mutable std::atomic<double> wall_;
  mutable std::atomic<double> monotonic_;
};

}  // namespace orbitkeeper::testing
