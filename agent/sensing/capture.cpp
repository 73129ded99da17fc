#include "agent/sensing/capture.h"

#include <algorithm>
#include <exception>

#include "agent/sensing/image_ops.h"

namespace orbitkeeper {

ScreenCapture capture_screens(ScreenSource& source, const LogFn& log) {
  ScreenGrab grab = source.grab_displays();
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
  try {
    capture.frame = stitch(capture.displays);
  } catch (const std::exception& e) {
    if (log) log(std::string("screen capture failed: ") + e.what());
    return {};
  }
  return capture;
}

Image stitch(const std::vector<Image>& images) {
  if (images.empty()) return {};
  if (images.size() == 1) return images.front();
  int width = 0;
  int height = 0;
  std::vector<Placement> pieces;
  for (const Image& image : images) {
    pieces.push_back({&image, width, 0});
    width += image.width;
    height = std::max(height, image.height);
  }
  return paste_on_black(width, height, pieces);
}

}  // namespace orbitkeeper
