#include "agent/sensing/pixel_digest.h"

#include <xxhash.h>

namespace orbitkeeper {

std::uint64_t pixel_digest(const Image& image) {
  return pixel_digest(image, 0, image.height);
}

std::uint64_t pixel_digest(const Image& image, int first_row, int rows) {
  // The width and the row count seed the hash, so the same bytes laid out in
  // another shape never share a digest.
  const std::uint64_t shape =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(image.width)) << 32) |
      static_cast<std::uint32_t>(rows);
  if (image.empty() || rows <= 0) return XXH3_64bits_withSeed(nullptr, 0, shape);
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  return XXH3_64bits_withSeed(image.pixels.data() + static_cast<std::size_t>(first_row) * row_bytes,
                              static_cast<std::size_t>(rows) * row_bytes, shape);
}

}  // namespace orbitkeeper
