#include "agent/sensing/capture.h"

#include <algorithm>
#include <cstring>

namespace orbitkeeper {

ScreenCapture capture_screens(ScreenSource& source, const LogFn& log, ScreenCapture reuse) {
  ScreenGrab grab = source.grab_displays(std::move(reuse.displays));
  if (grab.status == ScreenGrab::Outcome::unavailable) {
    if (log) log("screen capture unavailable: " + grab.failure);
    return {};
  }
  if (grab.status == ScreenGrab::Outcome::failed || grab.displays.empty()) {
    if (log) log("screen capture failed: " + (grab.failure.empty() ? "no display" : grab.failure));
    return {};
  }
  // Stable, so displays sharing a left edge keep the facility's order.
  std::stable_sort(grab.displays.begin(), grab.displays.end(),
                   [](const DisplayCapture& a, const DisplayCapture& b) { return a.left < b.left; });
  ScreenCapture capture;
  for (DisplayCapture& display : grab.displays) capture.displays.push_back(std::move(display.image));
  // One display is its own frame: a canvas left from several is let go.
  if (capture.displays.size() > 1) {
    capture.stitched = std::move(reuse.stitched);
    stitch_into(capture.displays, capture.stitched);
  }
  return capture;
}

Image stitch(const std::vector<Image>& images) {
  if (images.empty()) return {};
  if (images.size() == 1) return images.front();
  Image frame;
  stitch_into(images, frame);
  return frame;
}

void stitch_into(const std::vector<Image>& images, Image& frame) {
  frame.width = 0;
  frame.height = 0;
  for (const Image& image : images) {
    frame.width += image.width;
    frame.height = std::max(frame.height, image.height);
  }
  // assign() on storage of the same size rewrites it in place.
  frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height * 3, 0);
  int left = 0;
  for (const Image& image : images) {
    const size_t row_bytes = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
      std::memcpy(frame.pixels.data() + frame.offset(left, y), image.pixels.data() + image.offset(0, y),
                  row_bytes);
    }
    left += image.width;
  }
}

}  // namespace orbitkeeper
