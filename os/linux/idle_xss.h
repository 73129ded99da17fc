#pragma once
// Seconds since the last input, and whether the X server's own screensaver
// is on, from the X server's screen-saver extension.

#include <memory>
#include <mutex>
#include <optional>

#include "agent/sensing/idle_probe.h"
#include "agent/sensing/lock_probe.h"

namespace orbitkeeper {

class X11Display;

/// What the screen-saver extension says, or nullopt when the display or the
/// extension cannot be reached. Opens the connection on first use and tries
/// again on every call until it opens.
struct XssState {
  double idle_seconds = 0;
  bool saver_on = false;
};
std::optional<XssState> query_xss(std::unique_ptr<X11Display>& display);

class XssIdleProbe final : public IdleProbe {
 public:
  XssIdleProbe();
  ~XssIdleProbe() override;
  std::optional<double> seconds_since_input() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<X11Display> display_;
};

/// The screen saver signal on while the X server's screensaver is on
/// (blanked or shown by the server, or by a locker that only asks the server
/// to blank), which no D-Bus service may tell; off when it cannot tell. It
/// claims no lock of its own.
class XssScreensaverProbe final : public LockProbe {
 public:
  XssScreensaverProbe();
  ~XssScreensaverProbe() override;
  LockSignals lock_signals() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<X11Display> display_;
};

}  // namespace orbitkeeper
