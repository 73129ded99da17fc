#include "agent/sensing/bgrx_pixels.h"

namespace orbitkeeper {

void bgrx_to_rgb(const std::uint8_t* rows, int width, int height, std::size_t stride,
                 RowOrder order, Image& into) {
  into.width = width;
  into.height = height;
  into.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint8_t* out = into.pixels.data();
  for (int y = 0; y < height; ++y) {
    const int source_row = order == RowOrder::top_down ? y : height - 1 - y;
    const std::uint8_t* p = rows + static_cast<std::size_t>(source_row) * stride;
    for (int x = 0; x < width; ++x, p += 4, out += 3) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
  }
}

}  // namespace orbitkeeper
