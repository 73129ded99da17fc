#include "agent/sensing/frame_hash.h"

#include <gtest/gtest.h>

#include "agent/sensing/image_ops.h"
#include "tests/sensing/test_images.h"

namespace orbitkeeper {
namespace {

using testing::solid_image;

TEST(Dhash, UniformFramesHashToZero) {
  EXPECT_EQ(dhash(solid_image(1920, 1080, 0, 0, 0)), 0u);
  EXPECT_EQ(dhash(solid_image(1920, 1080, 200, 40, 90)), 0u);
  EXPECT_EQ(dhash(solid_image(3200, 1080, 255, 255, 255)), 0u);
  // Smaller than the thumbnail: enlarged, and still uniform.
  EXPECT_EQ(dhash(solid_image(3, 2, 17, 230, 99)), 0u);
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

// The hash as libvips made it before the frame was read in place: the whole
// frame greyed, then resized with libvips' Lanczos-3.
std::uint64_t dhash_through_libvips(const Image& image) {
  const vips::VImage grey =
      to_vips(image).colourspace(VIPS_INTERPRETATION_B_W).cast(VIPS_FORMAT_UCHAR);
  const std::vector<std::uint8_t> thumb = pixel_bytes(resize_lanczos(grey, 9, 8));
  std::uint64_t hash = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) hash = (hash << 1) | (thumb[y * 9 + x] > thumb[y * 9 + x + 1]);
  }
  return hash;
}

// Deterministic noise, so the frames below are the same on every run.
std::uint8_t noise(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<std::uint8_t>(state >> 24);
}

// Dark lines of ragged length on white, like a page of text.
Image text_page(int width, int height) {
  Image image = solid_image(width, height, 255, 255, 255);
  std::uint32_t state = 7;
  for (int line = 40; line + 14 < height; line += 26) {
    const int length = width / 4 + noise(state) * (width / 2) / 255;
    for (int y = line; y < line + 14; ++y) {
      for (int x = 60; x < 60 + length; ++x) {
        if ((x / 9) % 2 == 0) testing::set_pixel(image, x, y, 20, 20, 30);
      }
    }
  }
  return image;
}

// Rectangles of random colour, as windows and pictures tile a desktop.
Image colour_blocks(int width, int height, int block, std::uint32_t seed) {
  Image image = Image::black(width, height);
  std::uint32_t state = seed;
  for (int by = 0; by < height; by += block) {
    for (int bx = 0; bx < width; bx += block) {
      const std::uint8_t r = noise(state), g = noise(state), b = noise(state);
      for (int y = by; y < std::min(height, by + block); ++y) {
        for (int x = bx; x < std::min(width, bx + block); ++x) testing::set_pixel(image, x, y, r, g, b);
      }
    }
  }
  return image;
}

Image gradient(int width, int height) {
  Image image = Image::black(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto level = static_cast<std::uint8_t>((x * 255 / width + y * 97 / height) % 256);
      testing::set_pixel(image, x, y, level, static_cast<std::uint8_t>(255 - level), level / 2);
    }
  }
  return image;
}

// A 1920-wide display beside a shorter 1280 × 720 one: black below the latter.
Image two_display_strip() {
  Image strip = Image::black(3200, 1080);
  const Image left = text_page(1920, 1080);
  const Image right = colour_blocks(1280, 720, 160, 3);
  for (int y = 0; y < 1080; ++y) {
    std::copy_n(left.pixels.begin() + left.offset(0, y), 1920 * 3, strip.pixels.begin() + strip.offset(0, y));
    if (y < 720) {
      std::copy_n(right.pixels.begin() + right.offset(0, y), 1280 * 3,
                  strip.pixels.begin() + strip.offset(1920, y));
    }
  }
  return strip;
}

struct FrameCase {
  const char* name;
  Image (*make)();
};

class DhashAgainstLibvips : public ::testing::TestWithParam<FrameCase> {};

// Reading a sparse grid in place keeps the hash of a frame next to the one
// libvips made from every pixel: the two filters part only where two
// thumbnail pixels all but tie, a few bits at most, while a frame read with a
// wrong stride, axis or channel lands about half of the 64 bits away.
TEST_P(DhashAgainstLibvips, StaysNextToTheOldHash) {
  const Image frame = GetParam().make();
  const std::uint64_t old_hash = dhash_through_libvips(frame);
  const std::uint64_t new_hash = dhash(frame);
  EXPECT_LE(hamming(old_hash, new_hash), 6)
      << std::hex << "libvips " << old_hash << " in place " << new_hash;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DhashAgainstLibvips,
    ::testing::Values(FrameCase{"TextPage", [] { return text_page(1920, 1080); }},
                      FrameCase{"ColourBlocks", [] { return colour_blocks(1920, 1080, 120, 11); }},
                      FrameCase{"FineColourBlocks", [] { return colour_blocks(2560, 1440, 24, 5); }},
                      FrameCase{"Gradient", [] { return gradient(1366, 768); }},
                      FrameCase{"TwoDisplayStrip", two_display_strip},
                      FrameCase{"OddSmallFrame", [] { return colour_blocks(37, 23, 3, 9); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dhash, EmptyOrMalformedImageIsRefused) {
  EXPECT_THROW(dhash(Image{}), std::invalid_argument);
  Image short_buffer = Image::black(10, 10);
  short_buffer.pixels.pop_back();
  EXPECT_THROW(dhash(short_buffer), std::invalid_argument);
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
