#include "agent/service/downscale.h"

#include <algorithm>
#include <cmath>

#include "agent/sensing/image_ops.h"

namespace orbitkeeper {

namespace {

ImageSize scaled(ImageSize frame, double factor) {
  return {std::max(1, static_cast<int>(frame.width * factor)),
          std::max(1, static_cast<int>(frame.height * factor))};
}

}  // namespace

ImageSize classifier_size(ImageSize frame, int screens, int max_width, int max_height) {
  const bool height_set = max_height > 0;
  if (screens > 1 && height_set) {
    // A strip of several displays is judged by area, so it is not squeezed
    // into the box of one display.
    const double budget = static_cast<double>(max_width) * max_height * screens;
    const double area = static_cast<double>(frame.width) * frame.height;
    if (area <= budget) return frame;
    return scaled(frame, std::sqrt(budget / area));
  }
  if (!height_set) {
    if (frame.width <= max_width) return frame;
    // Integer arithmetic keeps the truncation exact where a double would land
    // a hair below a whole number.
    const long long height = static_cast<long long>(frame.height) * max_width / frame.width;
    return {max_width, std::max(1, static_cast<int>(height))};
  }
  if (frame.width <= max_width && frame.height <= max_height) return frame;
  return scaled(frame, std::min(static_cast<double>(max_width) / frame.width,
                                static_cast<double>(max_height) / frame.height));
}

Image downscale_for_classifier(const Image& image, const Settings& cfg, int screens) {
  const int max_width = std::max(1, static_cast<int>(setting_number(cfg, "classify_max_width", 1536)));
  const int max_height = static_cast<int>(setting_number(cfg, "classify_max_height", 0));
  const ImageSize target = classifier_size({image.width, image.height}, screens, max_width, max_height);
  if (target == ImageSize{image.width, image.height}) return image;
  return resize_lanczos(image, target.width, target.height);
}

int classifier_jpeg_quality(const Settings& cfg) {
  return static_cast<int>(setting_number(cfg, "haiku_jpeg_quality", 45));
}

}  // namespace orbitkeeper
