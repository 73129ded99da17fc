#pragma once
// The picture type the whole agent passes around: a captured display, the
// stitched frame, the downscaled frame sent for visual confirmation.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbitkeeper {

/// A 24-bit RGB picture: width × height pixels, row-major, three bytes (red,
/// green, blue) per pixel and no padding between rows. An image with no pixels
/// (width or height 0) is empty.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  ///< width * height * 3 bytes

  /// A black picture of that size.
  static Image black(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    return image;
  }

  bool empty() const { return width <= 0 || height <= 0; }

  /// Byte offset of pixel (x, y)'s red component.
  std::size_t offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * width + x) * 3;
  }

  bool operator==(const Image&) const = default;
};

}  // namespace orbitkeeper
