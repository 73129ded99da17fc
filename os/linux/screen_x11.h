#pragma once
// Screen capture through X11: every RandR monitor grabbed whole, through a
// shared-memory segment per monitor when the server offers MIT-SHM, else
// with XGetImage.

#include <memory>
#include <mutex>
#include <vector>

#include "agent/sensing/screen_source.h"

namespace orbitkeeper {

class X11Display;
class X11ShmImage;

class X11ScreenSource final : public ScreenSource {
 public:
  X11ScreenSource();
  ~X11ScreenSource() override;
  using ScreenSource::grab_displays;
  ScreenGrab grab_displays(std::vector<Image> spare) override;

 private:
  /// The segment for that monitor at that size, made when missing or of
  /// another size; nullptr once shared memory proved unusable.
  X11ShmImage* segment_for(size_t monitor, int width, int height);

  std::mutex mutex_;
  std::unique_ptr<X11Display> display_;
  // One segment per monitor, kept from grab to grab while the monitor keeps
  // its size; declared after the connection so they are released before it.
  std::vector<std::unique_ptr<X11ShmImage>> segments_;
  bool shared_memory_refused_ = false;
};

}  // namespace orbitkeeper
