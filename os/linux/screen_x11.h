#pragma once
// Screen capture through X11: every RandR monitor grabbed whole with XGetImage.

#include <memory>
#include <mutex>

#include "agent/sensing/screen_source.h"

namespace orbitkeeper {

class X11Display;

class X11ScreenSource final : public ScreenSource {
 public:
  X11ScreenSource();
  ~X11ScreenSource() override;
  ScreenGrab grab_displays() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<X11Display> display_;
};

}  // namespace orbitkeeper
