#pragma once
// The port that tells whether anything meaningful is on screen.

namespace orbitkeeper {

class LockProbe {
 public:
  virtual ~LockProbe() = default;

  /// True when the session is locked or a screensaver runs. Biased towards
  /// "active": when the facility cannot tell (no session bus, no answer within
  /// a short time-out) it answers false, so a broken probe never stops
  /// scanning. Never throws. Any thread; calls are serialised.
  virtual bool is_screensaver_or_locked() = 0;
};

}  // namespace orbitkeeper
