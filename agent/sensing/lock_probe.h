#pragma once
// The port that tells whether anything meaningful is on screen, and the one
// rule that decides when its answer is believed.

#include <functional>

namespace orbitkeeper {

/// What the system says about a lock, each signal as raw as it comes.
struct LockSignals {
  /// The display server's own screensaver is on: the server itself blanked
  /// or covered the screen, so the screen shows nothing of the session.
  bool screen_saver_on = false;
  /// A session service says the session is locked (the desktop's
  /// screensaver service, logind's LockedHint). Any process of the user can
  /// say so with one D-Bus call, so this alone proves nothing.
  bool lock_claimed = false;
};

class LockProbe {
 public:
  virtual ~LockProbe() = default;

  /// The signals as the system gives them now. Biased towards "active": a
  /// facility that cannot tell (no display, no session bus, no answer within
  /// a short time-out) reports its signal off, so a broken probe never stops
  /// scanning. Never throws. Any thread; calls are serialised.
  virtual LockSignals lock_signals() = 0;
};

/// Whether the screen counts as locked: only when the screen agrees. The
/// display server's screensaver is the screen's own word and is believed at
/// once. A lock that is only claimed is believed while the captured frame
/// stays still; frame_still is asked then and only then, since answering it
/// may cost a capture. Otherwise the session is scanned.
bool lock_believed(const LockSignals& signals, const std::function<bool()>& frame_still);

}  // namespace orbitkeeper
