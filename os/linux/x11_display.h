#pragma once
// A private Xlib connection for one adapter, and a trap that turns X protocol
// errors on it into return values instead of Xlib's default exit.

#include <X11/Xlib.h>

#include <memory>

namespace orbitkeeper {

/// Owns one connection to the display named by $DISPLAY.
class X11Display {
 public:
  /// nullptr when no display server can be reached.
  static std::unique_ptr<X11Display> open();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  Display* get() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }

 private:
  explicit X11Display(Display* display) : display_(display) {}
  Display* display_;
};

/// While alive, X errors raised on this thread for this display are recorded
/// here rather than ending the process; errors on other displays go to the
/// handler that was installed before (GTK's or Xlib's). The recording handler
/// is installed for the trap's lifetime and the previous one restored after
/// the last trap ends, so a toolkit that sets its own handler in between
/// cannot make our errors fatal or invisible.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  /// Waits until the requests made so far are handled and answers the first
  /// error's code (0 when none).
  int error();

  /// Called by the process-wide handler; true when this trap took the error.
  bool take(Display* display, int code);

 private:
  /// Makes sure every request sent so far has been handled by the server.
  void settle();

  Display* display_;
  int first_error_ = 0;
  X11ErrorTrap* enclosing_;
};

}  // namespace orbitkeeper
