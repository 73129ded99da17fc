#include <time.h>

#include <chrono>
#include <thread>

#include "common/clock.h"

namespace orbitkeeper {

namespace {

// CLOCK_BOOTTIME keeps counting while the machine is suspended, which the
// liveness stamps and the waits between passes rely on; steady_clock does not.
class LinuxClock final : public Clock {
 public:
  double wall() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  double monotonic() const override {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  void sleep(double seconds) const override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};

}  // namespace

std::shared_ptr<Clock> make_system_clock() { return std::make_shared<LinuxClock>(); }

}  // namespace orbitkeeper
