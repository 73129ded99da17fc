#include "agent/sensing/idle_probe.h"

namespace orbitkeeper {

double idle_seconds_from_ticks(std::uint32_t now_ticks, std::uint32_t last_input_ticks) {
  const std::uint32_t elapsed = now_ticks - last_input_ticks;
  return static_cast<double>(elapsed) / 1000.0;
}

}  // namespace orbitkeeper
