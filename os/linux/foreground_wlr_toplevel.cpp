#include "os/linux/foreground_wlr_toplevel.h"

#include <wayland-client.h>

#include <algorithm>

#include "os/linux/wayland_display.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace orbitkeeper {

namespace {

using Toplevel = WlrToplevelForegroundSource::Toplevel;

void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
  static_cast<Toplevel*>(data)->pending_title = title;
}
void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
  static_cast<Toplevel*>(data)->pending_app_id = app_id;
}
void ignore_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  bool activated = false;
  const auto* state = static_cast<const std::uint32_t*>(states->data);
  for (size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
    if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
  }
  static_cast<Toplevel*>(data)->pending_activated = activated;
}
void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
  auto* toplevel = static_cast<Toplevel*>(data);
  toplevel->app_id = toplevel->pending_app_id;
  toplevel->title = toplevel->pending_title;
  toplevel->activated = toplevel->pending_activated;
}
void ignore_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

}  // namespace

WlrToplevelForegroundSource::WlrToplevelForegroundSource(LogFn log) : log_(std::move(log)) {}

WlrToplevelForegroundSource::~WlrToplevelForegroundSource() {
  disconnect();
}

void WlrToplevelForegroundSource::on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                              zwlr_foreign_toplevel_handle_v1* handle) {
  static const zwlr_foreign_toplevel_handle_v1_listener listener = {
      on_title, on_app_id, ignore_output, ignore_output,
      on_state, on_done,   on_closed,     ignore_parent};
  auto* self = static_cast<WlrToplevelForegroundSource*>(data);
  Toplevel& toplevel = self->toplevels_.emplace_back();
  toplevel.owner = self;
  toplevel.handle = handle;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, &toplevel);
}

void WlrToplevelForegroundSource::on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
  // The compositor stopped telling (it is shutting the protocol down); the
  // manager is of no further use and the windows known are stale.
  auto* self = static_cast<WlrToplevelForegroundSource*>(data);
  zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
  self->manager_ = nullptr;
}

void WlrToplevelForegroundSource::on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
  auto* toplevel = static_cast<Toplevel*>(data);
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
  toplevel->owner->toplevels_.remove_if([handle](const Toplevel& t) { return t.handle == handle; });
}

void WlrToplevelForegroundSource::disconnect() {
  for (const Toplevel& toplevel : toplevels_) {
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
  }
  toplevels_.clear();
  if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  manager_ = nullptr;
  display_.reset();
}

void WlrToplevelForegroundSource::report_once(const std::string& why) {
  // Without the protocol this holds on every pass; once in the log is enough.
  if (!reported_ && log_) log_("front window lookup failed: " + why);
  reported_ = true;
}

FrontWindow WlrToplevelForegroundSource::front_context() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_) {
    display_ = WaylandDisplay::connect();
    if (!display_) {
      report_once("cannot connect to a Wayland compositor");
      return {};
    }
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {on_toplevel, on_finished};
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        display_->bind(zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (manager_ != nullptr) {
      zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &listener, this);
      // The windows that exist already are announced in answer to the bind.
      display_->roundtrip();
    }
  }
  if (manager_ == nullptr) {
    report_once("the Wayland compositor offers no wlr-foreign-toplevel-management");
    return {};
  }
  // Changes since the last call are waiting on the socket; they are read
  // without waiting for more.
  if (!display_->dispatch_pending()) {
    disconnect();
    report_once("the connection to the Wayland compositor broke");
    return {};
  }
  const auto front = std::find_if(toplevels_.begin(), toplevels_.end(),
                                  [](const Toplevel& t) { return t.activated; });
  if (front == toplevels_.end()) return {};
  FrontWindow window;
  // The app_id is what the window says it is (by convention its desktop
  // file's name, such as "firefox-esr" or "org.gnome.Nautilus"), the
  // nearest thing to the executable's name the compositor hands out. The
  // protocol gives no process id, so pid stays 0 and the address bar is
  // looked for without it.
  window.app = front->app_id;
  window.title = front->title;
  return window;
}

}  // namespace orbitkeeper
