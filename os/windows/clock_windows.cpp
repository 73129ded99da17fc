#include <windows.h>

#include <chrono>
#include <thread>

#include "common/clock.h"

namespace orbitkeeper {

namespace {

// The interrupt time keeps counting while the machine sleeps or hibernates,
// which the liveness stamps and the waits between passes rely on (the
// "unbiased" one, like steady_clock, leaves sleep out). Its precise reading
// is looked up, as older systems lack it; the tick count, which also counts
// sleep, serves there at a coarser grain.
using QueryInterruptTimePreciseFn = VOID(WINAPI*)(PULONGLONG);

QueryInterruptTimePreciseFn precise_interrupt_time() {
  static const auto found = reinterpret_cast<QueryInterruptTimePreciseFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "QueryInterruptTimePrecise")));
  return found;
}

class WindowsClock final : public Clock {
 public:
  double wall() const override {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100-nanosecond ticks since 1601-01-01; the Unix epoch is 11644473600 s later.
    return static_cast<double>(ticks) / 1e7 - 11644473600.0;
  }
  double monotonic() const override {
    if (auto precise = precise_interrupt_time()) {
      ULONGLONG ticks = 0;
      precise(&ticks);
      return static_cast<double>(ticks) / 1e7;
    }
    return static_cast<double>(::GetTickCount64()) / 1e3;
  }
  void sleep(double seconds) const override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};

}  // namespace

std::shared_ptr<Clock> make_system_clock() { return std::make_shared<WindowsClock>(); }

}  // namespace orbitkeeper
