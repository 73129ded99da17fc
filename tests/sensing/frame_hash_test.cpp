#include "agent/sensing/frame_hash.h"

#include <gtest/gtest.h>

#include "tests/sensing/test_images.h"

namespace orbitkeeper {
namespace {

using testing::solid_image;

TEST(Dhash, UniformFramesHashToZero) {
  EXPECT_EQ(dhash(solid_image(1920, 1080, 0, 0, 0)), 0u);
  EXPECT_EQ(dhash(solid_image(1920, 1080, 200, 40, 90)), 0u);
  EXPECT_EQ(dhash(solid_image(3200, 1080, 255, 255, 255)), 0u);
}

// Nine vertical bands, darker to the right: every left pixel of the 9 × 8
// thumbnail is brighter than its neighbour, so all 64 bits are set. Mirrored,
// none is.
Image bands(bool brighter_left) {
  Image image = Image::black(900, 80);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int band = brighter_left ? 8 - x / 100 : x / 100;
      const auto level = static_cast<std::uint8_t>(band * 30);
      testing::set_pixel(image, x, y, level, level, level);
    }
  }
  return image;
}

TEST(Dhash, BitIsSetWhereTheLeftPixelIsBrighter) {
  EXPECT_EQ(dhash(bands(true)), ~std::uint64_t{0});
  EXPECT_EQ(dhash(bands(false)), 0u);
}

// A picture already 9 × 8 is hashed pixel for pixel, so single comparisons
// can be placed: the first one (top-left) is the most significant bit, the
// last one (bottom row, eighth column) the least.
TEST(Dhash, BitOrderRunsRowByRowFromTheMostSignificantBit) {
  Image first = solid_image(9, 8, 100, 100, 100);
  testing::set_pixel(first, 0, 0, 200, 200, 200);
  EXPECT_EQ(dhash(first), std::uint64_t{1} << 63);

  Image second_row = solid_image(9, 8, 100, 100, 100);
  testing::set_pixel(second_row, 2, 1, 200, 200, 200);
  EXPECT_EQ(dhash(second_row), std::uint64_t{1} << (63 - 8 - 2));

  Image last = solid_image(9, 8, 100, 100, 100);
  testing::set_pixel(last, 7, 7, 200, 200, 200);
  EXPECT_EQ(dhash(last), 1u);

  // Equal neighbours give 0: brighter means strictly brighter.
  Image rightmost = solid_image(9, 8, 100, 100, 100);
  testing::set_pixel(rightmost, 8, 0, 200, 200, 200);
  EXPECT_EQ(dhash(rightmost), 0u);
}

TEST(Hamming, CountsDifferingBits) {
  EXPECT_EQ(hamming(0, 0), 0);
  EXPECT_EQ(hamming(0b1011, 0b0001), 2);
  EXPECT_EQ(hamming(0, ~std::uint64_t{0}), 64);
}

struct StillCase {
  const char* name;
  std::uint64_t hash;
  const char* app;
  const char* title;
  bool still;
};

class StillTest : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillTest, ComparesHashDistanceAppAndTitle) {
  const FrameSignature previous{0xF0F0'0000'0000'0000u, "firefox", "News - Mozilla Firefox"};
  const StillCase& c = GetParam();
  EXPECT_EQ(frame_signature_is_still(previous, {c.hash, c.app, c.title}, 3), c.still);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StillTest,
    ::testing::Values(
        StillCase{"Identical", 0xF0F0'0000'0000'0000u, "firefox", "News - Mozilla Firefox", true},
        StillCase{"DistanceThree", 0xF0F0'0000'0000'0007u, "firefox", "News - Mozilla Firefox",
                  true},
        StillCase{"DistanceFour", 0xF0F0'0000'0000'000Fu, "firefox", "News - Mozilla Firefox",
                  false},
        StillCase{"OtherTitle", 0xF0F0'0000'0000'0000u, "firefox", "Mail - Mozilla Firefox",
                  false},
        StillCase{"TitleCaseDiffers", 0xF0F0'0000'0000'0000u, "firefox",
                  "news - Mozilla Firefox", false},
        StillCase{"OtherApp", 0xF0F0'0000'0000'0000u, "chrome", "News - Mozilla Firefox", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StillTest, NoPreviousSignatureIsNeverStill) {
  EXPECT_FALSE(frame_signature_is_still(std::nullopt, {0, "", ""}, 3));
}

}  // namespace
}  // namespace orbitkeeper
