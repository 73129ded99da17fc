// Without a display server every X11 and Wayland adapter answers its port's
// "unavailable" value instead of failing or blocking.

#include <cstdlib>

#include <gtest/gtest.h>

#include "os/linux/foreground_ewmh.h"
#include "os/linux/foreground_wlr_toplevel.h"
#include "os/linux/idle_wayland_notify.h"
#include "os/linux/idle_xss.h"
#include "os/linux/ocr_tesseract.h"
#include "os/linux/process_name.h"
#include "os/linux/screen_wlr_screencopy.h"
#include "os/linux/screen_x11.h"
#include "os/linux/wayland_sensing_offer.h"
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

// WAYLAND_DISPLAY unset (an X11 session), empty, or naming a socket no
// compositor listens on (one that went away).
class NoWaylandCompositor : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (GetParam() == nullptr) {
      unsetenv("WAYLAND_DISPLAY");
    } else {
      setenv("WAYLAND_DISPLAY", GetParam(), 1);
    }
  }
  void TearDown() override { unsetenv("WAYLAND_DISPLAY"); }
};

TEST_P(NoWaylandCompositor, EveryWaylandAdapterAnswersUnavailable) {
  const WaylandSensingOffer offer = wayland_sensing_offer();
  EXPECT_FALSE(offer.screencopy || offer.foreign_toplevel || offer.idle_notify);

  WlrScreencopySource screen;
  const ScreenGrab grab = screen.grab_displays();
  EXPECT_EQ(grab.status, ScreenGrab::Outcome::unavailable);
  EXPECT_TRUE(grab.displays.empty());
  EXPECT_FALSE(grab.failure.empty());

  testing::LogCapture log;
  WlrToplevelForegroundSource foreground(log.writer());
  for (int call = 0; call < 2; ++call) {
    const FrontWindow front = foreground.front_context();
    EXPECT_EQ(front.app, "");
    EXPECT_EQ(front.title, "");
  }
  EXPECT_EQ(log.count_containing("front window lookup failed: "), 1);

  WaylandIdleNotifyProbe idle;
  EXPECT_EQ(idle.seconds_since_input(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Environments, NoWaylandCompositor,
                         ::testing::Values(nullptr, "", "orbitkeeper-no-such-compositor"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.param == nullptr ? std::string("Unset")
                                  : *info.param == '\0' ? std::string("Empty")
                                                        : std::string("NobodyListening");
                         });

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
