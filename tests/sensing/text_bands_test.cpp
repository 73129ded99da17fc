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

// A band comes dark on light whatever its theme: one darker than mid-grey on
// average is inverted, one lighter is not, whatever the colour of its ink.
struct PolarityCase {
  const char* name;
  std::uint8_t ground;
  std::uint8_t ink;
  bool inverted;
};

class BandPolarity : public ::testing::TestWithParam<PolarityCase> {};

TEST_P(BandPolarity, DarkGroundsAreInverted) {
  const PolarityCase& c = GetParam();
  // Ground everywhere but a 10-pixel stroke of ink on row 2, the first band
  // row; row 0 stays the ground, outside the band.
  Image display = testing::solid_image(100, 6, c.ground, c.ground, c.ground);
  for (int x = 0; x < 10; ++x) testing::set_pixel(display, x, 2, c.ink, c.ink, c.ink);
  const Image band = band_picture(display, {2, 4});
  const auto expect = [&](std::uint8_t value) {
    return c.inverted ? static_cast<std::uint8_t>(255 - value) : value;
  };
  EXPECT_EQ(band.pixels[band.offset(5, 0)], expect(c.ink));
  EXPECT_EQ(band.pixels[band.offset(50, 0) + 2], expect(c.ground));
  EXPECT_EQ(band.pixels[band.offset(99, 3)], expect(c.ground));
}

INSTANTIATE_TEST_SUITE_P(
    Themes, BandPolarity,
    ::testing::Values(PolarityCase{"LightTextOnDark", 30, 220, true},
                      PolarityCase{"DarkTextOnLight", 250, 20, false},
                      PolarityCase{"WhiteTextOnDarkBlue", 100, 255, true},
                      PolarityCase{"GreyJustBelowMid", 110, 255, true},
                      PolarityCase{"GreyJustAboveMid", 140, 0, false},
                      PolarityCase{"BlackOnWhite", 255, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
