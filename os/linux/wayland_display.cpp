#include "os/linux/wayland_display.h"

#include <poll.h>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace orbitkeeper {

namespace {

void ignore_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, const char*, const char*, std::int32_t) {}
void ignore_output_event(void*, wl_output*) {}
void ignore_scale(void*, wl_output*, std::int32_t) {}
void ignore_text(void*, wl_output*, const char*) {}

// The pixel size comes from the current mode: that is what a copy of the
// output holds. wl_output's geometry also carries a position, but wlroots
// compositors leave it at 0,0 for every output, so the layout position is
// taken from xdg-output below.
void on_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
             std::int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* output = static_cast<WaylandOutput*>(data);
  output->width = width;
  output->height = height;
}

// The connector's name arrives here from wl_output version 4, or from
// xdg-output on compositors with an older wl_output.
void on_output_name(void* data, wl_output*, const char* name) {
  static_cast<WaylandOutput*>(data)->name = name;
}

const wl_output_listener OUTPUT_LISTENER = {ignore_geometry, on_mode,        ignore_output_event,
                                            ignore_scale,    on_output_name, ignore_text};

// xdg-output's logical position is where the output sits in the desktop's
// layout, the coordinates every other client (and a cover) places windows
// in; its logical size is the mode divided by the scale and turned, so the
// size in pixels is not taken from it.
void on_logical_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->x = x;
  output->y = y;
}
void ignore_logical_size(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void ignore_xdg_done(void*, zxdg_output_v1*) {}
void on_xdg_name(void* data, zxdg_output_v1*, const char* name) {
  auto* output = static_cast<WaylandOutput*>(data);
  if (output->name.empty()) output->name = name;
}
void ignore_xdg_description(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener XDG_OUTPUT_LISTENER = {
    on_logical_position, ignore_logical_size, ignore_xdg_done, on_xdg_name, ignore_xdg_description};

}  // namespace

std::unique_ptr<WaylandDisplay> WaylandDisplay::connect() {
  // libwayland falls back to "wayland-0" when the variable is unset; a
  // session without it is not a Wayland session, whatever socket is lying
  // around.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  std::unique_ptr<WaylandDisplay> connection(new WaylandDisplay(display));
  static const wl_registry_listener registry_listener = {on_global, on_global_remove};
  connection->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(connection->registry_, &registry_listener, connection.get());
  // The first round trip lists the globals (outputs are bound as they are
  // listed); the second brings the outputs' descriptions.
  if (!connection->roundtrip() || !connection->roundtrip()) return nullptr;
  return connection;
}

WaylandDisplay::~WaylandDisplay() {
  for (const auto& output : outputs_) {
    if (output->xdg_output != nullptr) zxdg_output_v1_destroy(output->xdg_output);
    wl_output_destroy(output->output);
  }
  if (xdg_output_manager_ != nullptr) zxdg_output_manager_v1_destroy(xdg_output_manager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

bool WaylandDisplay::offers(const wl_interface& interface) const {
  return std::any_of(globals_.begin(), globals_.end(),
                     [&](const Global& g) { return g.interface == interface.name; });
}

void* WaylandDisplay::bind(const wl_interface& interface, std::uint32_t max_version,
                           std::uint32_t* version) {
  const auto global = std::find_if(globals_.begin(), globals_.end(),
                                   [&](const Global& g) { return g.interface == interface.name; });
  if (global == globals_.end()) return nullptr;
  const std::uint32_t bound = std::min(global->version, max_version);
  if (version != nullptr) *version = bound;
  return wl_registry_bind(registry_, global->name, &interface, bound);
}

void WaylandDisplay::on_global(void* data, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t version) {
  auto* self = static_cast<WaylandDisplay*>(data);
  self->globals_.push_back({name, interface, version});
  const std::string_view kind = interface;
  if (kind == wl_output_interface.name) {
    self->add_output(name, version);
  } else if (kind == wl_shm_interface.name && self->shm_ == nullptr) {
    self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (kind == wl_seat_interface.name && self->seat_ == nullptr) {
    self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (kind == zxdg_output_manager_v1_interface.name &&
             self->xdg_output_manager_ == nullptr) {
    // Version 2 brought the name event.
    self->xdg_output_manager_ = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
    // Outputs listed before the manager get their layout position now.
    for (const auto& output : self->outputs_) self->describe_output(*output);
  }
}

void WaylandDisplay::on_global_remove(void* data, wl_registry*, std::uint32_t name) {
  auto* self = static_cast<WaylandDisplay*>(data);
  std::erase_if(self->globals_, [name](const Global& g) { return g.name == name; });
  std::erase_if(self->outputs_, [name](const std::unique_ptr<WaylandOutput>& output) {
    if (output->global != name) return false;
    if (output->xdg_output != nullptr) zxdg_output_v1_destroy(output->xdg_output);
    wl_output_destroy(output->output);
    return true;
  });
}

void WaylandDisplay::add_output(std::uint32_t name, std::uint32_t version) {
  auto output = std::make_unique<WaylandOutput>();
  output->global = name;
  // Version 4 brought the name event; older outputs are named by xdg-output.
  output->output = static_cast<wl_output*>(
      wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 4u)));
  wl_output_add_listener(output->output, &OUTPUT_LISTENER, output.get());
  describe_output(*output);
  outputs_.push_back(std::move(output));
}

void WaylandDisplay::describe_output(WaylandOutput& output) {
  if (xdg_output_manager_ == nullptr || output.xdg_output != nullptr) return;
  output.xdg_output = zxdg_output_manager_v1_get_xdg_output(xdg_output_manager_, output.output);
  zxdg_output_v1_add_listener(output.xdg_output, &XDG_OUTPUT_LISTENER, &output);
}

bool WaylandDisplay::read_events(int timeout_ms) {
  // The documented way to read without blocking: announce the read, and if
  // events are already queued handle those first.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  // A full socket buffer (EAGAIN) leaves the rest queued for the next
  // flush. A compositor that has gone (EPIPE) does not mark the connection
  // broken here, as libwayland first wants the error it may have sent read:
  // the read below finds the closed socket and marks it.
  wl_display_flush(display_);
  pollfd fd = {wl_display_get_fd(display_), POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&fd, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0) {
    if (wl_display_read_events(display_) < 0) return false;
  } else {
    wl_display_cancel_read(display_);
  }
  return wl_display_dispatch_pending(display_) >= 0 && wl_display_get_error(display_) == 0;
}

bool WaylandDisplay::dispatch_pending() {
  return read_events(0);
}

bool WaylandDisplay::broken() const {
  return wl_display_get_error(display_) != 0;
}

bool WaylandDisplay::dispatch_until(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  if (!read_events(0)) return false;
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (!read_events(static_cast<int>(left.count()) + 1)) return false;
  }
  return true;
}

bool WaylandDisplay::roundtrip(std::chrono::milliseconds timeout) {
  static const wl_callback_listener listener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &listener, &done);
  const bool answered = dispatch_until([&] { return done; }, timeout);
  // Gone whether answered or not, so a late answer finds no listener
  // pointing into this frame.
  wl_callback_destroy(callback);
  return answered;
}

}  // namespace orbitkeeper
