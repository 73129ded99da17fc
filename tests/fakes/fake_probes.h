#pragma once
// Idle and lock probes the test sets by hand.

#include <optional>

#include "agent/sensing/idle_probe.h"
#include "agent/sensing/lock_probe.h"

namespace orbitkeeper::testing {

class FakeIdleProbe final : public IdleProbe {
 public:
  std::optional<double> idle_seconds;
  std::optional<double> seconds_since_input() override { return idle_seconds; }
};

class FakeLockProbe final : public LockProbe {
 public:
  LockSignals signals;
  LockSignals lock_signals() override { return signals; }
};

}  // namespace orbitkeeper::testing
