#include "os/linux/foreground_ewmh.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>

#include "os/linux/process_name.h"
#include "os/linux/x11_display.h"

namespace orbitkeeper {

namespace {

// One property of a window as raw bytes, or nullopt when it is missing or
// the request fails (a window that vanished raises BadWindow, trapped).
std::optional<std::string> window_property(Display* display, Window window, Atom property,
                                           Atom type, int* format_out = nullptr) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  X11ErrorTrap trap(display);
  const int status = XGetWindowProperty(display, window, property, 0, 1 << 16, False, type,
                                        &actual_type, &format, &count, &remaining, &data);
  if (status != Success || trap.error() != 0 || actual_type == None || data == nullptr) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  // 32-bit items arrive as longs, whatever the size of a long.
  const size_t item_size = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
  std::string bytes(reinterpret_cast<const char*>(data), count * item_size);
  XFree(data);
  if (format_out != nullptr) *format_out = format;
  return bytes;
}

std::optional<unsigned long> cardinal_property(Display* display, Window window, Atom property,
                                               Atom type) {
  int format = 0;
  std::optional<std::string> bytes = window_property(display, window, property, type, &format);
  if (!bytes || format != 32 || bytes->size() < sizeof(long)) return std::nullopt;
  unsigned long value = 0;
  bytes->copy(reinterpret_cast<char*>(&value), sizeof(long));
  return value;
}

std::string window_title(Display* display, Window window) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
  if (auto title = window_property(display, window, net_wm_name, utf8_string)) return *title;
  // Older clients set only WM_NAME, possibly in a legacy encoding.
  X11ErrorTrap trap(display);
  XTextProperty property;
  std::string title;
  if (XGetWMName(display, window, &property) && trap.error() == 0) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && count > 0) {
      title = list[0];
    }
    if (list != nullptr) XFreeStringList(list);
    XFree(property.value);
  }
  return title;
}

}  // namespace

EwmhForegroundSource::EwmhForegroundSource(LogFn log) : log_(std::move(log)) {}
EwmhForegroundSource::~EwmhForegroundSource() = default;

FrontWindow EwmhForegroundSource::front_context() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_) display_ = X11Display::open();
  if (!display_) return {};
  Display* display = display_->get();
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  const std::optional<unsigned long> window =
      cardinal_property(display, display_->root(), active, XA_WINDOW);
  if (!window) {
    // Without a window manager (a bare X server) this holds on every pass;
    // once in the log is enough.
    if (!reported_missing_hint_ && log_) {
      log_("front window lookup failed: the window manager publishes no _NET_ACTIVE_WINDOW");
    }
    reported_missing_hint_ = true;
    return {};
  }
  if (*window == None) return {};
  FrontWindow front;
  front.title = window_title(display, *window);
  const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  if (auto pid = cardinal_property(display, *window, wm_pid, XA_CARDINAL)) {
    front.pid = static_cast<long>(*pid);
    front.app = process_app_name(front.pid);
  }
  return front;
}

}  // namespace orbitkeeper
