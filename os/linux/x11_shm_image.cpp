#include "os/linux/x11_shm_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>

#include "os/linux/x11_display.h"

namespace orbitkeeper {

std::unique_ptr<X11ShmImage> X11ShmImage::create(Display* display, int width, int height) {
  if (!XShmQueryExtension(display)) return nullptr;
  const int screen = DefaultScreen(display);
  std::unique_ptr<X11ShmImage> shm(new X11ShmImage(display));
  // The image keeps a pointer to the segment's description, so that must be
  // the object's own member, not a local.
  shm->image_ =
      XShmCreateImage(display, DefaultVisual(display, screen),
                      static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                      &shm->segment_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (shm->image_ == nullptr) return nullptr;
  XImage* image = shm->image_;
  shm->segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (shm->segment_.shmid < 0) return nullptr;
  void* memory = shmat(shm->segment_.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(shm->segment_.shmid, IPC_RMID, nullptr);
    shm->segment_.shmid = -1;
    return nullptr;
  }
  shm->segment_.shmaddr = image->data = static_cast<char*>(memory);
  shm->segment_.readOnly = False;
  X11ErrorTrap trap(display);
  XShmAttach(display, &shm->segment_);
  // A server on another machine cannot see the segment and refuses it.
  const bool attached = trap.error() == 0;
  // Marked for removal at once: the kernel frees it when both sides have
  // detached, even if this process dies without cleaning up.
  shmctl(shm->segment_.shmid, IPC_RMID, nullptr);
  if (!attached) return nullptr;
  shm->attached_ = true;
  return shm;
}

X11ShmImage::~X11ShmImage() {
  if (attached_) {
    X11ErrorTrap trap(display_);
    XShmDetach(display_, &segment_);
  }
  if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
  if (image_ != nullptr) {
    // The pixels are the segment's, not Xlib's to free.
    image_->data = nullptr;
    XDestroyImage(image_);
  }
}

int X11ShmImage::grab(Window window, int x, int y) {
  X11ErrorTrap trap(display_);
  XShmGetImage(display_, window, image_, x, y, AllPlanes);
  return trap.error();
}

}  // namespace orbitkeeper
