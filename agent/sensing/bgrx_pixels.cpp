#include "agent/sensing/bgrx_pixels.h"

namespace orbitkeeper {

namespace {

// Red's byte is a constant of each instance, so the inner loop keeps the
// fixed shuffle it had when only blue-first pixels were read.
template <int Red>
void unpack(const std::uint8_t* rows, int width, int height, std::size_t stride, RowOrder order,
            std::uint8_t* out) {
  for (int y = 0; y < height; ++y) {
    const int source_row = order == RowOrder::top_down ? y : height - 1 - y;
    const std::uint8_t* p = rows + static_cast<std::size_t>(source_row) * stride;
    for (int x = 0; x < width; ++x, p += 4, out += 3) {
      out[0] = p[Red];
      out[1] = p[1];
      out[2] = p[2 - Red];
    }
  }
}

}  // namespace

void bgrx_to_rgb(const std::uint8_t* rows, int width, int height, std::size_t stride,
                 RowOrder order, Image& into, ChannelOrder channels) {
  into.width = width;
  into.height = height;
  into.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  if (channels == ChannelOrder::bgrx) {
    unpack<2>(rows, width, height, stride, order, into.pixels.data());
  } else {
    unpack<0>(rows, width, height, stride, order, into.pixels.data());
  }
}

}  // namespace orbitkeeper
