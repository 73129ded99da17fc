#pragma once
// A clock the test moves by hand; sleeping advances it instantly.

#include <atomic>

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
  }
  /// Moves both clocks forward, as real time passing does.
  void advance(double seconds) const {
    wall_ = wall_ + seconds;
    monotonic_ = monotonic_ + seconds;
  }
  /// Moves only the wall clock, as a suspended machine sees it... or a clock change.
  void jump_wall(double seconds) const { wall_ = wall_ + seconds; }

 private:
  mutable std::atomic<double> wall_;
  mutable std::atomic<double> monotonic_;
};

}  // namespace orbitkeeper::testing
