// Without a display server every X11 adapter answers its port's
// "unavailable" value instead of failing or blocking.

#include <cstdlib>

#include <gtest/gtest.h>

#include "os/linux/foreground_ewmh.h"
#include "os/linux/idle_xss.h"
#include "os/linux/ocr_tesseract.h"
#include "os/linux/screen_x11.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

class NoDisplay : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("DISPLAY"); }
};

TEST_F(NoDisplay, CaptureIsUnavailable) {
  X11ScreenSource source;
  const ScreenGrab grab = source.grab_displays();
  EXPECT_EQ(grab.status, ScreenGrab::Outcome::unavailable);
  EXPECT_TRUE(grab.displays.empty());
  EXPECT_FALSE(grab.failure.empty());
}

TEST_F(NoDisplay, ForegroundAndIdleGiveNoAnswer) {
  EwmhForegroundSource foreground({});
  const FrontWindow front = foreground.front_context();
  EXPECT_EQ(front.app, "");
  EXPECT_EQ(front.title, "");
  XssIdleProbe idle;
  EXPECT_EQ(idle.seconds_since_input(), std::nullopt);
}

TEST(Tesseract, MissingLanguageDataGivesEmptyTextAndOneLogLine) {
  testing::LogCapture log;
  TesseractRecognizer ocr(log.writer(), "zz-no-such-language");
  const Image blank = Image::black(64, 32);
  EXPECT_EQ(ocr.ocr_text(blank), "");
  EXPECT_EQ(ocr.ocr_text(blank), "");
  EXPECT_EQ(log.count_containing("OCR unavailable"), 1);
}

TEST(ProcessAppName, IsTheExecutablesBaseNameWithoutExtension) {
  EXPECT_EQ(process_app_name(::getpid()), "sensing_desktop_tests");
  EXPECT_EQ(process_app_name(-1), "");
}

}  // namespace
}  // namespace orbitkeeper
