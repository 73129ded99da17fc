#include "agent/sensing/bgrx_pixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbitkeeper {
namespace {

// A 2 × 2 source whose four pixels differ in every channel, rows padded to
// stride bytes; the fourth byte of each pixel is alpha-like noise that must
// never reach the image.
std::vector<std::uint8_t> two_by_two(std::size_t stride) {
  std::vector<std::uint8_t> rows(stride * 2, 0xEE);
  const std::uint8_t top[] = {3, 2, 1, 0x80, 6, 5, 4, 0x00};
  const std::uint8_t bottom[] = {9, 8, 7, 0xFF, 12, 11, 10, 0x7F};
  std::copy(std::begin(top), std::end(top), rows.begin());
  std::copy(std::begin(bottom), std::end(bottom), rows.begin() + static_cast<long>(stride));
  return rows;
}

struct BgrxCase {
  std::string name;
  std::size_t stride;
  RowOrder order;
  Image before;  // what the image held from an earlier grab
  std::vector<std::uint8_t> rgb;
  ChannelOrder channels = ChannelOrder::bgrx;
};

class BgrxToRgb : public ::testing::TestWithParam<BgrxCase> {};

TEST_P(BgrxToRgb, TakesRedGreenBlueInPictureOrder) {
  const BgrxCase& c = GetParam();
  const std::vector<std::uint8_t> rows = two_by_two(c.stride);
  Image image = c.before;
  bgrx_to_rgb(rows.data(), 2, 2, c.stride, c.order, image, c.channels);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, c.rgb);
}

const std::vector<std::uint8_t> TOP_DOWN = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<std::uint8_t> BOTTOM_UP = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
// The same bytes read red first.
const std::vector<std::uint8_t> RED_FIRST = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};

INSTANTIATE_TEST_SUITE_P(
    Layouts, BgrxToRgb,
    ::testing::Values(
        BgrxCase{"TopDown", 8, RowOrder::top_down, {}, TOP_DOWN},
        BgrxCase{"PaddedRows", 16, RowOrder::top_down, {}, TOP_DOWN},
        BgrxCase{"YInverted", 8, RowOrder::bottom_up, {}, BOTTOM_UP},
        BgrxCase{"YInvertedPaddedRows", 12, RowOrder::bottom_up, {}, BOTTOM_UP},
        BgrxCase{"RefillsALargerImage", 8, RowOrder::top_down, Image::black(3, 3), TOP_DOWN},
        BgrxCase{"RefillsASmallerImage", 8, RowOrder::top_down, Image::black(1, 1), TOP_DOWN},
        BgrxCase{"RedFirst", 8, RowOrder::top_down, {}, RED_FIRST, ChannelOrder::rgbx},
        BgrxCase{"RedFirstPaddedRows", 12, RowOrder::top_down, {}, RED_FIRST, ChannelOrder::rgbx}),
    [](const ::testing::TestParamInfo<BgrxCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orbitkeeper
