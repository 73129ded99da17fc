#include "agent/sensing/lock_probe.h"

namespace orbitkeeper {

bool lock_believed(const LockSignals& signals, const std::function<bool()>& frame_still) {
  if (signals.screen_saver_on) return true;
  return signals.lock_claimed && frame_still && frame_still();
}

}  // namespace orbitkeeper
