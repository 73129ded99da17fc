#include "agent/sensing/image_ops.h"

#include <gtest/gtest.h>

#include "tests/sensing/test_images.h"

namespace orbitkeeper {
namespace {

using testing::solid_image;

struct SizeCase {
  int from_w, from_h, to_w, to_h;
};

class ResizeLanczos : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResizeLanczos, LandsExactlyOnTheRequestedSize) {
  const SizeCase c = GetParam();
  const Image out = resize_lanczos(solid_image(c.from_w, c.from_h, 90, 160, 30), c.to_w, c.to_h);
  EXPECT_EQ(out.width, c.to_w);
  EXPECT_EQ(out.height, c.to_h);
  ASSERT_EQ(out.pixels.size(), static_cast<size_t>(c.to_w) * c.to_h * 3);
  // A uniform picture stays uniform whatever the kernel does at the edges.
  EXPECT_NEAR(out.pixels[0], 90, 1);
  EXPECT_NEAR(out.pixels[1], 160, 1);
  EXPECT_NEAR(out.pixels[2], 30, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizeLanczos,
                         ::testing::Values(SizeCase{1920, 1080, 9, 8}, SizeCase{3840, 1080, 2804, 788},
                                           SizeCase{3200, 1080, 1536, 518},
                                           SizeCase{1366, 768, 1, 1}),
                         [](const auto& info) {
                           const SizeCase& c = info.param;
                           return std::to_string(c.from_w) + "x" + std::to_string(c.from_h) +
                                  "_to_" + std::to_string(c.to_w) + "x" + std::to_string(c.to_h);
                         });

TEST(Encode, PngRoundTripsExactly) {
  Image image = solid_image(17, 5, 1, 2, 3);
  testing::set_pixel(image, 16, 4, 250, 128, 7);
  const std::string png = encode_png(image);
  ASSERT_TRUE(png.starts_with("\x89PNG"));
  EXPECT_EQ(from_vips(vips::VImage::new_from_buffer(png.data(), png.size(), "")), image);
}

TEST(Encode, JpegHonoursTheQuality) {
  Image noisy = Image::black(256, 256);
  for (size_t i = 0; i < noisy.pixels.size(); ++i) noisy.pixels[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  const std::string low = encode_jpeg(noisy, 20);
  const std::string high = encode_jpeg(noisy, 95);
  ASSERT_TRUE(low.starts_with("\xFF\xD8\xFF"));
  EXPECT_LT(low.size(), high.size());
  const Image decoded = from_vips(vips::VImage::new_from_buffer(low.data(), low.size(), ""));
  EXPECT_EQ(decoded.width, 256);
  EXPECT_EQ(decoded.height, 256);
}

TEST(ToVips, RejectsAMalformedImage) {
  Image broken{10, 10, std::vector<std::uint8_t>(5)};
  EXPECT_THROW(to_vips(broken), std::runtime_error);
  EXPECT_THROW(to_vips(Image{}), std::runtime_error);
}

}  // namespace
}  // namespace orbitkeeper
