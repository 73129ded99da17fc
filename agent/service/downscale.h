#pragma once
// The size of the frame sent for visual confirmation: small enough to keep the
// request cheap, judged by area when several displays make a wide strip.

#include "agent/sensing/image.h"
#include "common/config.h"

namespace orbitkeeper {

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

/// The size a width × height frame of that many displays is sent at, with
/// max_width W and an optional max_height H (0 or less: not set):
/// - several displays and H set: an area budget of W × H × displays;
/// - H not set: at most W wide, height scaled alike;
/// - one display and H set: fitted into W × H.
/// Sides are truncated to whole pixels and never below 1.
ImageSize classifier_size(ImageSize frame, int screens, int max_width, int max_height);

/// The frame resampled (Lanczos) to classifier_size with the settings
/// classify_max_width and classify_max_height; returned unchanged when it
/// already fits. Throws std::runtime_error when libvips fails.
Image downscale_for_classifier(const Image& image, const Settings& cfg, int screens = 1);

/// JPEG quality of the frame sent for visual confirmation and kept for an
/// appeal: the setting haiku_jpeg_quality.
int classifier_jpeg_quality(const Settings& cfg);

}  // namespace orbitkeeper
