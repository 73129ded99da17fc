#pragma once
// Horizontal bands of a display that may hold text: runs of rows with ink,
// cut apart where a row is one flat colour but for the lines that run on far
// above and below it (window borders, scrollbar tracks).

#include <vector>

#include "agent/sensing/image.h"

namespace orbitkeeper {

/// Flat rows kept above and below a band's ink, at most: recognition reads
/// glyphs that touch the picture's edge badly.
inline constexpr int TEXT_BAND_MARGIN = 6;

/// Rows top .. top + rows - 1 of a display.
struct TextBand {
  int top = 0;
  int rows = 0;
  bool operator==(const TextBand&) const = default;
};

/// The bands of the display from top to bottom: each maximal run of rows
/// holding more than one colour outside such lines, widened by up to
/// TEXT_BAND_MARGIN flat rows on either side (never into another band's ink).
/// A flat display has none.
std::vector<TextBand> find_text_bands(const Image& display);

/// The band's rows as a picture of their own, as wide as the display, dark
/// on light: a band darker than mid-grey on average (a dark theme's light
/// text) comes inverted. Recognition engines read dark text on a light ground
/// best; Tesseract reads a light-on-dark line it is unsure of a second time,
/// inverted, which doubles the cost of a dark screen.
Image band_picture(const Image& display, const TextBand& band);

}  // namespace orbitkeeper
