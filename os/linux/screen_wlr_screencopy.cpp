#include "os/linux/screen_wlr_screencopy.h"

#include <wayland-client.h>

#include <chrono>
#include <optional>
#include <string>

#include "agent/sensing/bgrx_pixels.h"
#include "os/linux/wayland_display.h"
#include "os/linux/wayland_shm_buffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace orbitkeeper {

namespace {

// A frame is produced at the output's next repaint, so a second is already
// generous; more only when the compositor is stuck, and a scan must not
// wait on that.
constexpr std::chrono::milliseconds COPY_TIMEOUT{3000};

// One output's copy in flight. The output's description is copied, since
// an output unplugged while the copy is under way is dropped from the list.
struct Frame {
  WaylandOutput output;
  zwlr_screencopy_frame_v1* frame = nullptr;
  bool has_shm_buffer = false;
  std::uint32_t format = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool described = false;  // every buffer description has arrived
  bool y_invert = false;
  bool ready = false;
  bool failed = false;
  WaylandShmBuffer* buffer = nullptr;

  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() {
    if (frame != nullptr) zwlr_screencopy_frame_v1_destroy(frame);
  }
};

void on_buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
               std::uint32_t height, std::uint32_t stride) {
  auto* f = static_cast<Frame*>(data);
  f->has_shm_buffer = true;
  f->format = format;
  f->width = static_cast<int>(width);
  f->height = static_cast<int>(height);
  f->stride = static_cast<int>(stride);
}
void on_flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Frame*>(data)->y_invert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void on_ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<Frame*>(data)->ready = true;
}
void on_failed(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Frame*>(data)->failed = true;
}
void ignore_damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint32_t) {}
void ignore_dmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Frame*>(data)->described = true;
}

const zwlr_screencopy_frame_v1_listener FRAME_LISTENER = {
    on_buffer, on_flags, on_ready, on_failed, ignore_damage, ignore_dmabuf, on_buffer_done};

// The layouts whose bytes in memory are blue, green, red and one more: wl_shm
// formats name the channels of a little-endian 32-bit word from the top.
bool is_bgrx(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888;
}

std::string describe(const Frame& frame, size_t index, size_t count) {
  const std::string name = frame.output.name.empty() ? "?" : frame.output.name;
  return "output " + name + " (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")";
}

}  // namespace

WlrScreencopySource::WlrScreencopySource() = default;

WlrScreencopySource::~WlrScreencopySource() {
  disconnect();
}

void WlrScreencopySource::disconnect() {
  buffers_.clear();
  if (manager_ != nullptr) zwlr_screencopy_manager_v1_destroy(manager_);
  manager_ = nullptr;
  display_.reset();
}

std::optional<std::string> WlrScreencopySource::reach_compositor() {
  // The connection is made on first use and again on every call until it
  // works, so a compositor that comes up after the agent, or restarts, is
  // picked up.
  if (!display_) {
    display_ = WaylandDisplay::connect();
    if (!display_) {
      return "cannot connect to a Wayland compositor (WAYLAND_DISPLAY is not set or the "
             "compositor is unreachable)";
    }
    manager_ = static_cast<zwlr_screencopy_manager_v1*>(
        display_->bind(zwlr_screencopy_manager_v1_interface, 3, &manager_version_));
  }
  if (manager_ == nullptr) return "the Wayland compositor offers no wlr-screencopy";
  if (display_->shm() == nullptr) return "the Wayland compositor offers no shared memory (wl_shm)";
  return std::nullopt;
}

ScreenGrab WlrScreencopySource::grab_displays(std::vector<Image> spare) {
  std::lock_guard<std::mutex> lock(mutex_);
  ScreenGrab grab;
  if (std::optional<std::string> missing = reach_compositor()) {
    grab.status = ScreenGrab::Outcome::unavailable;
    grab.failure = *missing;
    return grab;
  }
  std::vector<std::unique_ptr<Frame>> frames;
  const auto fail = [&](std::string why) {
    // A compositor that went away mid-grab is unavailable, not failing: the
    // next grab connects again.
    frames.clear();
    if (display_->broken()) {
      disconnect();
      grab.status = ScreenGrab::Outcome::unavailable;
      grab.failure = "the connection to the Wayland compositor broke";
    } else {
      grab.status = ScreenGrab::Outcome::failed;
      grab.failure = std::move(why);
    }
    grab.displays.clear();
    return grab;
  };
  // Outputs plugged in or out since the last grab are learnt here.
  if (!display_->dispatch_pending()) return fail("the connection to the Wayland compositor broke");
  const auto& outputs = display_->outputs();
  if (outputs.empty()) return fail("the Wayland compositor lists no output");

  // Every output is asked at once, so a grab takes one repaint, not one per
  // output.
  for (const auto& output : outputs) {
    auto frame = std::make_unique<Frame>();
    frame->output = *output;
    frame->frame = zwlr_screencopy_manager_v1_capture_output(manager_, 0, output->output);
    zwlr_screencopy_frame_v1_add_listener(frame->frame, &FRAME_LISTENER, frame.get());
    frames.push_back(std::move(frame));
  }
  // Before version 3 the buffer event is the whole description.
  const bool has_buffer_done = manager_version_ >= 3;
  const auto described = [&](const Frame& f) {
    return has_buffer_done ? f.described : f.has_shm_buffer;
  };
  display_->dispatch_until(
      [&] {
        for (const auto& f : frames) {
          if (!f->failed && !described(*f)) return false;
        }
        return true;
      },
      COPY_TIMEOUT);
  const size_t count = frames.size();
  for (size_t i = 0; i < count; ++i) {
    Frame& f = *frames[i];
    if (f.failed) {
      return fail("grabbing " + describe(f, i, count) +
                  " failed (the compositor refused the copy)");
    }
    if (!described(f)) {
      return fail("grabbing " + describe(f, i, count) +
                  " failed (the compositor did not describe the copy in time)");
    }
    if (!f.has_shm_buffer) {
      return fail("grabbing " + describe(f, i, count) +
                  " failed (the compositor offers no shared-memory buffer for it)");
    }
    if (!is_bgrx(f.format)) {
      return fail("grabbing " + describe(f, i, count) + " failed (pixel format " +
                  std::to_string(f.format) + " is not XRGB8888 or ARGB8888)");
    }
    std::unique_ptr<WaylandShmBuffer>& buffer = buffers_[f.output.global];
    if (!buffer || !buffer->fits(f.format, f.width, f.height, f.stride)) {
      // An output that changed size gets a new buffer; the old one goes
      // first so two full-screen buffers are never held at once.
      buffer.reset();
      buffer = WaylandShmBuffer::create(display_->shm(), f.format, f.width, f.height, f.stride);
      if (!buffer) {
        return fail("grabbing " + describe(f, i, count) +
                    " failed (no shared memory for its buffer)");
      }
    }
    f.buffer = buffer.get();
    zwlr_screencopy_frame_v1_copy(f.frame, f.buffer->buffer());
  }
  display_->dispatch_until(
      [&] {
        for (const auto& f : frames) {
          if (!f->ready && !f->failed) return false;
        }
        return true;
      },
      COPY_TIMEOUT);
  for (size_t i = 0; i < count; ++i) {
    Frame& f = *frames[i];
    if (!f.ready) {
      return fail("grabbing " + describe(f, i, count) + " failed (" +
                  (f.failed ? "the compositor refused the copy" : "no copy arrived in time") + ")");
    }
    Image pixels = i < spare.size() ? std::move(spare[i]) : Image{};
    bgrx_to_rgb(f.buffer->rows(), f.width, f.height, static_cast<size_t>(f.stride),
                f.y_invert ? RowOrder::bottom_up : RowOrder::top_down, pixels);
    grab.displays.push_back({f.output.x, f.output.y, std::move(pixels)});
  }
  grab.status = ScreenGrab::Outcome::ok;
  // Buffers of outputs that are gone are let go.
  std::erase_if(buffers_, [&](const auto& entry) {
    for (const auto& output : outputs) {
      if (output->global == entry.first) return false;
    }
    return true;
  });
  return grab;
}

}  // namespace orbitkeeper
