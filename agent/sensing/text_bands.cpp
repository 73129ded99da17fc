#include "agent/sensing/text_bands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orbitkeeper {

namespace {

// Rows of one colour each way that make a pixel part of the screen's
// structure rather than its text: longer than any glyph's stroke.
constexpr int STRUCTURE_RUN = 64;

bool same_pixel(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// The colour of more than half the row's pixels if one has that many (a
// majority vote); otherwise some colour of the row.
const std::uint8_t* main_colour(const Image& display, int y) {
  const std::uint8_t* row = display.pixels.data() + display.offset(0, y);
  const std::uint8_t* candidate = row;
  int lead = 0;
  for (int x = 0; x < display.width; ++x) {
    const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 3;
    if (lead == 0) {
      candidate = pixel;
      lead = 1;
    } else {
      lead += same_pixel(candidate, pixel) ? 1 : -1;
    }
  }
  return candidate;
}

// A row is flat when all its pixels but the structure's have its main colour.
// The structure is what runs on unchanged far above and below: a window's
// border, a scrollbar's track, a panel's edge. Counting it would leave no
// flat row on a framed window, and its whole height would be read as one
// band. The display's edges count as continuing whatever touches them.
std::vector<bool> flat_rows(const Image& display) {
  const int width = display.width;
  const int height = display.height;
  auto at = [&](int x, int y) { return display.pixels.data() + display.offset(x, y); };
  // Whether each pixel's run upwards reaches STRUCTURE_RUN.
  std::vector<std::uint8_t> long_above(static_cast<std::size_t>(width) * height);
  std::vector<int> run(static_cast<std::size_t>(width), STRUCTURE_RUN);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int& r = run[static_cast<std::size_t>(x)];
      r = y == 0 ? STRUCTURE_RUN : (same_pixel(at(x, y), at(x, y - 1)) ? std::min(r + 1, STRUCTURE_RUN) : 0);
      long_above[static_cast<std::size_t>(y) * width + x] = r >= STRUCTURE_RUN;
    }
  }
  std::vector<bool> flat(static_cast<std::size_t>(height));
  std::fill(run.begin(), run.end(), STRUCTURE_RUN);
  for (int y = height - 1; y >= 0; --y) {
    const std::uint8_t* colour = main_colour(display, y);
    bool is_flat = true;
    for (int x = 0; x < width; ++x) {
      int& r = run[static_cast<std::size_t>(x)];
      r = y == height - 1 ? STRUCTURE_RUN
                          : (same_pixel(at(x, y), at(x, y + 1)) ? std::min(r + 1, STRUCTURE_RUN) : 0);
      const bool structure = r >= STRUCTURE_RUN && long_above[static_cast<std::size_t>(y) * width + x];
      if (!structure && !same_pixel(colour, at(x, y))) is_flat = false;
    }
    flat[static_cast<std::size_t>(y)] = is_flat;
  }
  return flat;
}

}  // namespace

std::vector<TextBand> find_text_bands(const Image& display) {
  std::vector<TextBand> bands;
  if (display.empty()) return bands;
  const std::vector<bool> flat = flat_rows(display);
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
  std::uint64_t sum = 0;
  for (const std::uint8_t value : picture.pixels) sum += value;
  if (sum * 2 < std::uint64_t{255} * picture.pixels.size()) {
    for (std::uint8_t& value : picture.pixels) value = static_cast<std::uint8_t>(255 - value);
  }
  return picture;
}

}  // namespace orbitkeeper
