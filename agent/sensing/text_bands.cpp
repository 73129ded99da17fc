#include "agent/sensing/text_bands.h"

#include <algorithm>
#include <cstring>

namespace orbitkeeper {

namespace {

bool is_flat_row(const Image& display, int y) {
  const std::uint8_t* row = display.pixels.data() + display.offset(0, y);
  for (int x = 1; x < display.width; ++x) {
    if (std::memcmp(row, row + static_cast<std::size_t>(x) * 3, 3) != 0) return false;
  }
  return true;
}

}  // namespace

std::vector<TextBand> find_text_bands(const Image& display) {
  std::vector<TextBand> bands;
  if (display.empty()) return bands;
  std::vector<bool> flat(static_cast<std::size_t>(display.height));
  for (int y = 0; y < display.height; ++y) flat[y] = is_flat_row(display, y);
  int y = 0;
  while (y < display.height) {
    if (flat[y]) {
      ++y;
      continue;
    }
    const int ink_top = y;
    while (y < display.height && !flat[y]) ++y;
    int top = ink_top;
    while (top > 0 && ink_top - top < TEXT_BAND_MARGIN && flat[top - 1]) --top;
    int bottom = y;  // one past the ink
    while (bottom < display.height && bottom - y < TEXT_BAND_MARGIN && flat[bottom]) ++bottom;
    bands.push_back({top, bottom - top});
  }
  return bands;
}

Image band_picture(const Image& display, const TextBand& band) {
  Image picture;
  picture.width = display.width;
  picture.height = band.rows;
  const auto begin =
      display.pixels.begin() + static_cast<std::ptrdiff_t>(display.offset(0, band.top));
  picture.pixels.assign(begin, begin + static_cast<std::ptrdiff_t>(display.offset(0, band.rows)));
  return picture;
}

}  // namespace orbitkeeper
