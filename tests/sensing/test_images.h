#pragma once
// Small picture builders for the sensing tests.

#include <cstdint>

#include "agent/sensing/image.h"

namespace orbitkeeper::testing {

inline Image solid_image(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image = Image::black(width, height);
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
  }
  return image;
}

inline void set_pixel(Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const size_t at = image.offset(x, y);
  image.pixels[at] = r;
  image.pixels[at + 1] = g;
  image.pixels[at + 2] = b;
}

}  // namespace orbitkeeper::testing
