#pragma once
// A screen source that hands out a scripted grab and counts the calls.

#include <utility>

#include "agent/sensing/screen_source.h"

namespace orbitkeeper::testing {

class FakeScreenSource final : public ScreenSource {
 public:
  ScreenGrab grab = {};
  int calls = 0;

  /// A source that answers ok with these displays.
  static FakeScreenSource with(std::vector<DisplayCapture> displays) {
    FakeScreenSource source;
    source.grab.status = ScreenGrab::Outcome::ok;
    source.grab.displays = std::move(displays);
    return source;
  }

  using ScreenSource::grab_displays;
  ScreenGrab grab_displays(std::vector<Image>) override {
    ++calls;
    return grab;
  }
};

}  // namespace orbitkeeper::testing
