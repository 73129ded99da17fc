#include "os/linux/x11_display.h"

#include <mutex>

namespace orbitkeeper {

namespace {

thread_local X11ErrorTrap* active_trap = nullptr;

// The handler is process-wide, so its installation is counted across
// threads: the first live trap installs it, the last one restores the
// handler it found.
std::mutex handler_mutex;
int live_traps = 0;
XErrorHandler previous_handler = nullptr;

// Xlib calls the handler on the thread whose request failed, so the trap of
// that thread is the one to record it.
int record_error(Display* display, XErrorEvent* event) {
  if (active_trap != nullptr && active_trap->take(display, event->error_code)) return 0;
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

void install_handler() {
  std::lock_guard<std::mutex> lock(handler_mutex);
  if (live_traps++ > 0) return;
  const XErrorHandler found = XSetErrorHandler(record_error);
  if (found != record_error) previous_handler = found;
}

void restore_handler() {
  std::lock_guard<std::mutex> lock(handler_mutex);
  if (--live_traps > 0) return;
  XSetErrorHandler(previous_handler);
}

}  // namespace

std::unique_ptr<X11Display> X11Display::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::~X11Display() { XCloseDisplay(display_); }

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), enclosing_(active_trap) {
  install_handler();
  active_trap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
  settle();
  active_trap = enclosing_;
  restore_handler();
}

int X11ErrorTrap::error() {
  settle();
  return first_error_;
}

// The server handles requests in order and sends a request's error before
// anything that follows it, so once the reply to the last request sent has
// come, every error up to it has been handled: only requests sent without a
// reply since then need the round trip of XSync. Most traps wrap one request
// that waits for its reply (a property read), and a trap on every property
// read of every scan would otherwise double the scan's round trips.
void X11ErrorTrap::settle() {
  if (LastKnownRequestProcessed(display_) + 1 != NextRequest(display_)) XSync(display_, False);
}

bool X11ErrorTrap::take(Display* display, int code) {
  if (display != display_) return false;
  if (first_error_ == 0) first_error_ = code;
  return true;
}

}  // namespace orbitkeeper
