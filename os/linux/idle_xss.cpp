#include "os/linux/idle_xss.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "os/linux/x11_display.h"

namespace orbitkeeper {

std::optional<XssState> query_xss(std::unique_ptr<X11Display>& display) {
  if (!display) display = X11Display::open();
  if (!display) return std::nullopt;
  Display* x = display->get();
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(x, &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  X11ErrorTrap trap(x);
  std::optional<XssState> state;
  // The server already keeps the milliseconds since the last input event, so
  // no wrapping tick arithmetic is needed here.
  if (XScreenSaverQueryInfo(x, display->root(), info) && trap.error() == 0) {
    state = XssState{static_cast<double>(info->idle) / 1000.0, info->state == ScreenSaverOn};
  }
  XFree(info);
  return state;
}

XssIdleProbe::XssIdleProbe() = default;
XssIdleProbe::~XssIdleProbe() = default;

std::optional<double> XssIdleProbe::seconds_since_input() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<XssState> state = query_xss(display_);
  if (!state) return std::nullopt;
  return state->idle_seconds;
}

XssScreensaverProbe::XssScreensaverProbe() = default;
XssScreensaverProbe::~XssScreensaverProbe() = default;

LockSignals XssScreensaverProbe::lock_signals() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<XssState> state = query_xss(display_);
  LockSignals signals;
  signals.screen_saver_on = state && state->saver_on;
  return signals;
}

}  // namespace orbitkeeper
