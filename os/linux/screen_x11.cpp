#include "os/linux/screen_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <bit>
#include <string>

#include "agent/sensing/bgrx_pixels.h"
#include "os/linux/x11_display.h"
#include "os/linux/x11_shm_image.h"

namespace orbitkeeper {

namespace {

struct Rect {
  int x, y, width, height;
};

// The monitors RandR reports; without RandR 1.5 (which brought monitors),
// with no monitor listed, or when the server refuses the request, the root
// window alone stands for the whole desktop.
std::vector<Rect> monitor_rects(Display* display, Window root) {
  std::vector<Rect> rects;
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  const bool has_monitors = XRRQueryExtension(display, &event_base, &error_base) &&
                            XRRQueryVersion(display, &major, &minor) &&
                            (major > 1 || (major == 1 && minor >= 5));
  if (has_monitors) {
    X11ErrorTrap trap(display);
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
      for (int i = 0; i < count; ++i) {
        rects.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
      }
      XRRFreeMonitors(monitors);
    }
    if (trap.error() != 0) rects.clear();
  }
  if (rects.empty()) {
    XWindowAttributes attributes;
    X11ErrorTrap trap(display);
    if (XGetWindowAttributes(display, root, &attributes) && trap.error() == 0) {
      rects.push_back({0, 0, attributes.width, attributes.height});
    }
  }
  return rects;
}

// Where a channel mask's bits sit, so 8 bits of that channel can be taken
// from a pixel value whatever the visual's layout. A visual without colour
// masks (a colour-mapped one) has a zero mask: that channel reads as 0.
struct Channel {
  unsigned long mask;
  int shift;
  int bits;
  std::uint8_t take(unsigned long pixel) const {
    if (bits == 0) return 0;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
  }
};

Channel channel_of(unsigned long mask) {
  if (mask == 0) return {0, 0, 0};
  return {mask, std::countr_zero(mask), std::popcount(mask)};
}

// The layout of every common 24-bit visual: blue, green, red, padding.
bool is_plain_bgrx(const XImage* ximage) {
  return ximage->bits_per_pixel == 32 && ximage->byte_order == LSBFirst &&
         ximage->red_mask == 0xff0000 && ximage->green_mask == 0xff00 && ximage->blue_mask == 0xff;
}

// Writes every pixel of into, whose storage is kept when it already has the
// size: nothing needs zeroing first.
void to_rgb(XImage* ximage, Image& image) {
  if (is_plain_bgrx(ximage)) {
    bgrx_to_rgb(reinterpret_cast<const std::uint8_t*>(ximage->data), ximage->width, ximage->height,
                static_cast<size_t>(ximage->bytes_per_line), RowOrder::top_down, image);
    return;
  }
  image.width = ximage->width;
  image.height = ximage->height;
  image.pixels.resize(static_cast<size_t>(ximage->width) * ximage->height * 3);
  const Channel red = channel_of(ximage->red_mask);
  const Channel green = channel_of(ximage->green_mask);
  const Channel blue = channel_of(ximage->blue_mask);
  const bool fast = ximage->bits_per_pixel == 32 && ximage->byte_order == LSBFirst;
  for (int y = 0; y < ximage->height; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(ximage->data) +
                      static_cast<size_t>(y) * ximage->bytes_per_line;
    for (int x = 0; x < ximage->width; ++x) {
      unsigned long pixel;
      if (fast) {
        const std::uint8_t* p = row + static_cast<size_t>(x) * 4;
        pixel = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
      } else {
        pixel = XGetPixel(ximage, x, y);
      }
      const size_t at = image.offset(x, y);
      image.pixels[at] = red.take(pixel);
      image.pixels[at + 1] = green.take(pixel);
      image.pixels[at + 2] = blue.take(pixel);
    }
  }
}

}  // namespace

X11ScreenSource::X11ScreenSource() = default;
X11ScreenSource::~X11ScreenSource() = default;

ScreenGrab X11ScreenSource::grab_displays(std::vector<Image> spare) {
  std::lock_guard<std::mutex> lock(mutex_);
  ScreenGrab grab;
  // The connection is opened on first use and tried again on every call until
  // it opens, so a display server that comes up after the agent is picked up.
  if (!display_) display_ = X11Display::open();
  if (!display_) {
    grab.status = ScreenGrab::Outcome::unavailable;
    grab.failure = "cannot open X display (DISPLAY is not set or the server is unreachable)";
    return grab;
  }
  Display* display = display_->get();
  const Window root = display_->root();
  const std::vector<Rect> rects = monitor_rects(display, root);
  if (rects.empty()) {
    grab.status = ScreenGrab::Outcome::failed;
    grab.failure = "the X server lists no monitor";
    return grab;
  }
  segments_.resize(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    Image pixels = i < spare.size() ? std::move(spare[i]) : Image{};
    bool grabbed = false;
    int error = 0;
    if (X11ShmImage* segment = segment_for(i, r.width, r.height)) {
      error = segment->grab(root, r.x, r.y);
      if (error == 0) {
        to_rgb(segment->image(), pixels);
        grabbed = true;
      }
    } else {
      // A trap of its own per image: an error belongs to this grab alone.
      X11ErrorTrap trap(display);
      XImage* ximage = XGetImage(display, root, r.x, r.y, static_cast<unsigned>(r.width),
                                 static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
      error = trap.error();
      if (ximage != nullptr && error == 0) {
        to_rgb(ximage, pixels);
        grabbed = true;
      }
      if (ximage != nullptr) XDestroyImage(ximage);
    }
    if (!grabbed) {
      grab.status = ScreenGrab::Outcome::failed;
      grab.failure = "grabbing monitor " + std::to_string(i + 1) + " of " +
                     std::to_string(rects.size()) + " failed (X error " + std::to_string(error) +
                     ")";
      grab.displays.clear();
      return grab;
    }
    grab.displays.push_back({r.x, r.y, std::move(pixels)});
  }
  grab.status = ScreenGrab::Outcome::ok;
  return grab;
}

X11ShmImage* X11ScreenSource::segment_for(size_t monitor, int width, int height) {
  if (shared_memory_refused_) return nullptr;
  std::unique_ptr<X11ShmImage>& segment = segments_[monitor];
  if (segment && segment->width() == width && segment->height() == height) return segment.get();
  // A monitor that changed size gets a new segment; the old one goes first so
  // two full-screen segments are never held at once.
  segment.reset();
  segment = X11ShmImage::create(display_->get(), width, height);
  // A server without MIT-SHM, or one on another machine, will not start
  // offering it later on this connection: XGetImage from now on.
  if (!segment) shared_memory_refused_ = true;
  return segment.get();
}

}  // namespace orbitkeeper
