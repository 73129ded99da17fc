#include "agent/sensing/capture.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_screen_source.h"
#include "tests/sensing/test_images.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using testing::FakeScreenSource;
using testing::LogCapture;
using testing::solid_image;

std::array<std::uint8_t, 3> pixel(const Image& image, int x, int y) {
  const size_t at = image.offset(x, y);
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

TEST(Stitch, OneDisplayIsReturnedUnchanged) {
  Image display = solid_image(64, 48, 10, 20, 30);
  testing::set_pixel(display, 5, 7, 200, 100, 50);
  EXPECT_EQ(stitch({display}), display);
}

TEST(Stitch, DisplaysSitSideBySideAtTheTopWithBlackBelowTheShorter) {
  const Image frame = stitch({solid_image(1920, 1080, 255, 0, 0), solid_image(1280, 1024, 0, 0, 255)});
  ASSERT_EQ(frame.width, 3200);
  ASSERT_EQ(frame.height, 1080);
  using Px = std::array<std::uint8_t, 3>;
  EXPECT_EQ(pixel(frame, 0, 0), (Px{255, 0, 0}));
  EXPECT_EQ(pixel(frame, 1919, 1079), (Px{255, 0, 0}));
  EXPECT_EQ(pixel(frame, 1920, 0), (Px{0, 0, 255}));
  EXPECT_EQ(pixel(frame, 3199, 1023), (Px{0, 0, 255}));
  EXPECT_EQ(pixel(frame, 1920, 1024), (Px{0, 0, 0}));
  EXPECT_EQ(pixel(frame, 3199, 1079), (Px{0, 0, 0}));
}

TEST(CaptureScreens, OrdersDisplaysByLeftEdgeNegativeFirstAndTiesInFacilityOrder) {
  FakeScreenSource source = FakeScreenSource::with({
      {0, 0, solid_image(30, 10, 1, 1, 1)},
      {1920, 0, solid_image(40, 10, 2, 2, 2)},
      {-1280, 200, solid_image(20, 12, 3, 3, 3)},
      {1920, 1080, solid_image(50, 10, 4, 4, 4)},
  });
  LogCapture log;
  const ScreenCapture capture = capture_screens(source, log.writer());
  ASSERT_EQ(capture.displays.size(), 4u);
  std::vector<int> widths;
  for (const Image& display : capture.displays) widths.push_back(display.width);
  EXPECT_EQ(widths, (std::vector<int>{20, 30, 40, 50}));
  ASSERT_NE(capture.frame(), nullptr);
  EXPECT_EQ(capture.frame()->width, 140);
  EXPECT_EQ(capture.frame()->height, 12);
  using Px = std::array<std::uint8_t, 3>;
  EXPECT_EQ(pixel(*capture.frame(), 0, 0), (Px{3, 3, 3}));
  EXPECT_EQ(pixel(*capture.frame(), 20, 0), (Px{1, 1, 1}));
  EXPECT_TRUE(log.lines().empty());
}

// A capture made over an earlier one's storage must not keep anything of it:
// fewer or more displays, other sizes, a taller stitched canvas left behind.
TEST(CaptureScreens, ReusingAnEarlierCaptureGivesWhatAFreshOneGives) {
  const std::vector<std::vector<DisplayCapture>> layouts = {
      {{0, 0, solid_image(30, 10, 9, 9, 9)}, {30, 0, solid_image(20, 16, 8, 8, 8)}},
      {{0, 0, solid_image(12, 6, 1, 2, 3)}},
      {{0, 0, solid_image(10, 4, 4, 4, 4)}, {10, 0, solid_image(6, 8, 5, 5, 5)},
       {16, 0, solid_image(5, 3, 6, 6, 6)}},
      {{0, 0, solid_image(8, 2, 7, 7, 7)}, {8, 0, solid_image(4, 5, 2, 2, 2)}},
  };
  ScreenCapture previous;
  for (size_t i = 0; i < layouts.size(); ++i) {
    FakeScreenSource source = FakeScreenSource::with(layouts[i]);
    const ScreenCapture fresh = capture_screens(source, nullptr);
    ScreenCapture reused = capture_screens(source, nullptr, std::move(previous));
    ASSERT_NE(reused.frame(), nullptr) << "layout " << i;
    EXPECT_EQ(reused.displays, fresh.displays) << "layout " << i;
    EXPECT_EQ(*reused.frame(), *fresh.frame()) << "layout " << i;
    previous = std::move(reused);
  }
}

struct EmptyCase {
  const char* name;
  ScreenGrab::Outcome status;
  std::string failure;
  std::string expected_log;
};

class CaptureScreensEmpty : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(CaptureScreensEmpty, GivesNothingAndLogsWhy) {
  FakeScreenSource source;
  source.grab.status = GetParam().status;
  source.grab.failure = GetParam().failure;
  LogCapture log;
  const ScreenCapture capture = capture_screens(source, log.writer());
  EXPECT_TRUE(capture.displays.empty());
  EXPECT_EQ(capture.frame(), nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{GetParam().expected_log});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureScreensEmpty,
    ::testing::Values(
        EmptyCase{"NoDisplayServer", ScreenGrab::Outcome::unavailable, "cannot open display",
                  "screen capture unavailable: cannot open display"},
        EmptyCase{"SecondDisplayFailed", ScreenGrab::Outcome::failed, "display 2: BadMatch",
                  "screen capture failed: display 2: BadMatch"},
        EmptyCase{"OkWithoutDisplays", ScreenGrab::Outcome::ok, "",
                  "screen capture failed: no display"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbitkeeper
