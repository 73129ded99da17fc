#pragma once
// One image in a shared-memory segment that the X server writes a window's
// pixels into (MIT-SHM), so a grab costs no copy through the socket.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

namespace orbitkeeper {

class X11ShmImage {
 public:
  /// A segment of width × height pixels in the screen's default visual and
  /// depth, attached on both sides; nullptr when the server has no MIT-SHM
  /// or cannot attach the segment (a remote display), or the system refuses
  /// the segment.
  static std::unique_ptr<X11ShmImage> create(Display* display, int width, int height);
  ~X11ShmImage();
  X11ShmImage(const X11ShmImage&) = delete;
  X11ShmImage& operator=(const X11ShmImage&) = delete;

  int width() const { return image_->width; }
  int height() const { return image_->height; }

  /// Fills image() with the window's pixels from (x, y); answers the X
  /// error code, 0 when the grab succeeded.
  int grab(Window window, int x, int y);

  /// The segment's image; its pixels are those of the last grab.
  XImage* image() const { return image_; }

 private:
  explicit X11ShmImage(Display* display) : display_(display) {}
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
};

}  // namespace orbitkeeper
