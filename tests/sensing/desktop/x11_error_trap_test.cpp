// The X error trap on a private X server: an error from a request that waits
// for its reply, and one from a request that does not, are both taken by the
// trap, never by the handler installed before it, and the trap leaves
// nothing unhandled behind it.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/linux/x11_display.h"
#include "tests/support/virtual_display.h"

namespace orbitkeeper {
namespace {

int errors_seen_outside = 0;
int count_outside_error(Display*, XErrorEvent*) {
  errors_seen_outside++;
  return 0;
}

// A window id that names no window: one made and destroyed again.
Window vanished_window(Display* display) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display, window);
  XSync(display, False);
  return window;
}

struct FailingRequest {
  std::string what;
  std::function<void(Display*, Window)> send;
};

const std::vector<FailingRequest> FAILING_REQUESTS = {
    {"a property read, which waits for its reply",
     [](Display* display, Window window) {
       Atom type = None;
       int format = 0;
       unsigned long count = 0, remaining = 0;
       unsigned char* data = nullptr;
       XGetWindowProperty(display, window, XA_WM_NAME, 0, 16, False, AnyPropertyType, &type, &format,
                          &count, &remaining, &data);
       if (data != nullptr) XFree(data);
     }},
    {"a map, which has no reply", [](Display* display, Window window) { XMapWindow(display, window); }},
};

TEST(X11ErrorTrap, TakesTheErrorOfEveryKindOfRequestAndLeavesNoneBehind) {
  testing::VirtualDisplay xvfb(testing::VirtualDisplay::Server::xvfb, {{640, 480}});
  if (xvfb.unavailable()) GTEST_SKIP() << xvfb.failure();
  ASSERT_FALSE(xvfb.name().empty()) << xvfb.failure();
  Display* display = XOpenDisplay(xvfb.name().c_str());
  ASSERT_NE(display, nullptr);
  const XErrorHandler before = XSetErrorHandler(count_outside_error);
  const Window gone = vanished_window(display);

  for (const FailingRequest& request : FAILING_REQUESTS) {
    errors_seen_outside = 0;
    {
      X11ErrorTrap trap(display);
      request.send(display, gone);
      EXPECT_EQ(trap.error(), BadWindow) << request.what;
    }
    // Asked for nothing: the trap still waits for the request's error on
    // its way out, so it cannot reach the handler outside later.
    {
      X11ErrorTrap trap(display);
      request.send(display, gone);
    }
    XSync(display, False);
    EXPECT_EQ(errors_seen_outside, 0) << request.what;
  }
  // Outside any trap, the handler installed before sees the error again.
  FAILING_REQUESTS.back().send(display, gone);
  XSync(display, False);
  EXPECT_EQ(errors_seen_outside, 1);

  XSetErrorHandler(before);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace orbitkeeper
