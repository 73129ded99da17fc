#include "agent/sensing/text_bands.h"

#include <gtest/gtest.h>

#include "tests/sensing/test_images.h"

namespace orbitkeeper {
namespace {

// A white 100 × 60 display with a dark dot on each listed row.
Image with_ink_on(const std::vector<int>& rows) {
  Image display = testing::solid_image(100, 60, 255, 255, 255);
  for (int y : rows) testing::set_pixel(display, 50, y, 0, 0, 0);
  return display;
}

struct BandCase {
  const char* name;
  std::vector<int> ink_rows;
  std::vector<TextBand> bands;
};

class FindTextBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(FindTextBands, CutsAtFlatRowsAndKeepsAMargin) {
  EXPECT_EQ(find_text_bands(with_ink_on(GetParam().ink_rows)), GetParam().bands);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextBands,
    ::testing::Values(
        BandCase{"FlatDisplay", {}, {}},
        BandCase{"OneLine", {20, 21, 22}, {{14, 15}}},
        BandCase{"TwoLinesFarApart", {10, 11, 40}, {{4, 14}, {34, 13}}},
        // The gap of three flat rows serves as margin to both lines.
        BandCase{"TwoLinesClose", {10, 14}, {{4, 10}, {11, 10}}},
        BandCase{"InkAtTheEdges", {0, 59}, {{0, 7}, {53, 7}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindTextBands, ARowOfAnotherFlatColourIsNoInk) {
  Image display = with_ink_on({30});
  for (int x = 0; x < 100; ++x) testing::set_pixel(display, x, 10, 40, 90, 200);
  EXPECT_EQ(find_text_bands(display), (std::vector<TextBand>{{24, 13}}));
}

// A framed window with a scrollbar: its border and the scrollbar's track run
// through every row, yet the lines of text are bands of their own. Only near
// the thumb's ends, where the scrollbar changes, do rows count as ink.
TEST(FindTextBands, BordersAndScrollbarsDoNotJoinTheLines) {
  Image display = testing::solid_image(120, 600, 255, 255, 255);
  for (int y = 0; y < 600; ++y) {
    testing::set_pixel(display, 0, y, 0, 0, 0);
    testing::set_pixel(display, 119, y, 0, 0, 0);
    const std::uint8_t scrollbar = y >= 200 && y < 400 ? 120 : 200;  // thumb : track
    for (int x = 110; x < 119; ++x) testing::set_pixel(display, x, y, scrollbar, scrollbar, scrollbar);
  }
  for (int y : {40, 300, 540}) testing::set_pixel(display, 50, y, 0, 0, 0);
  EXPECT_EQ(find_text_bands(display),
            (std::vector<TextBand>{{34, 13}, {130, 140}, {294, 13}, {330, 140}, {534, 13}}));
}

TEST(BandPicture, IsTheBandsRowsWholeWidth) {
  Image display = with_ink_on({20});
  const Image band = band_picture(display, {18, 5});
  EXPECT_EQ(band.width, 100);
  EXPECT_EQ(band.height, 5);
  ASSERT_EQ(band.pixels.size(), 100u * 5 * 3);
  EXPECT_EQ(band.pixels[band.offset(50, 2)], 0);
  EXPECT_EQ(band.pixels[band.offset(50, 1)], 255);
}

}  // namespace
}  // namespace orbitkeeper
