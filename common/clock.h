#pragma once
// The injectable clock. Wall time is for deadlines, ladders and everything
// stored or sent; monotonic time (which keeps counting through suspend) is for
// waits between passes and liveness stamps. Tests substitute a fake.

#include <memory>

namespace orbitkeeper {

class Clock {
 public:
  virtual ~Clock() = default;
  /// Seconds since the Unix epoch, fractional. Any thread.
  virtual double wall() const = 0;
  /// Seconds from an arbitrary origin that include time spent suspended. Any thread.
  virtual double monotonic() const = 0;
  /// Blocks the calling thread for about that many seconds (nothing for <= 0).
  virtual void sleep(double seconds) const = 0;
};

/// The real clock of this operating system.
std::shared_ptr<Clock> make_system_clock();

}  // namespace orbitkeeper
