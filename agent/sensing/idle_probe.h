#pragma once
// The port that tells how long nobody has touched keyboard or mouse.

#include <cstdint>
#include <optional>

namespace orbitkeeper {

class IdleProbe {
 public:
  virtual ~IdleProbe() = default;

  /// Seconds (a non-negative fraction) since the last keyboard or mouse input
  /// in this session, or nullopt when the system gives no answer (no display
  /// server, no extension); the caller then assumes someone may be present.
  /// Never throws. Any thread; calls are serialised.
  virtual std::optional<double> seconds_since_input() = 0;
};

/// Seconds between two readings of a wrapping 32-bit millisecond tick
/// counter: the difference is taken modulo 2^32, so it stays right when the
/// counter wraps between the last input and now (both wrap together).
double idle_seconds_from_ticks(std::uint32_t now_ticks, std::uint32_t last_input_ticks);

}  // namespace orbitkeeper
