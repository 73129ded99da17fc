#include "os/linux/idle_xss.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "os/linux/x11_display.h"

namespace orbitkeeper {

XssIdleProbe::XssIdleProbe() = default;
XssIdleProbe::~XssIdleProbe() = default;

std::optional<double> XssIdleProbe::seconds_since_input() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_) display_ = X11Display::open();
  if (!display_) return std::nullopt;
  Display* display = display_->get();
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  X11ErrorTrap trap(display);
  std::optional<double> seconds;
  // The server already keeps the milliseconds since the last input event, so
  // no wrapping tick arithmetic is needed here.
  if (XScreenSaverQueryInfo(display, display_->root(), info) && trap.error() == 0) {
    seconds = static_cast<double>(info->idle) / 1000.0;
  }
  XFree(info);
  return seconds;
}

}  // namespace orbitkeeper
