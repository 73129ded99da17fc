// Real capture and recognition under a private X server: a window showing
// known text is grabbed by the X11 adapter and read by the Tesseract adapter,
// and two monitors of different sizes are grabbed each whole and in place.

// GoogleTest comes before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "agent/sensing/capture.h"
#include "agent/sensing/image_ops.h"
#include "agent/sensing/screen_text.h"
#include "os/linux/idle_xss.h"
#include "os/linux/lock_dbus.h"
#include "os/linux/ocr_tesseract.h"
#include "os/linux/screen_x11.h"
#include "tests/support/log_capture.h"
#include "tests/support/virtual_display.h"

namespace orbitkeeper {
namespace {

// Black text on white, rendered by libvips (through Pango) at a size a
// browser would show a heading, under an orange stripe that shows whether
// the red and blue channels come back in their places.
Image text_picture(const std::string& text, int width, int height) {
  ensure_vips_started();
  vips::VImage mask = vips::VImage::text(
      text.c_str(), vips::VImage::option()->set("font", "DejaVu Sans 28")->set("dpi", 96));
  vips::VImage ink = (255 - mask.embed(40, 60, width, height)).cast(VIPS_FORMAT_UCHAR);
  Image picture = from_vips(ink.bandjoin({ink, ink}));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = picture.offset(x, y);
      picture.pixels[at] = 255;
      picture.pixels[at + 1] = 128;
      picture.pixels[at + 2] = 0;
    }
  }
  return picture;
}

// An override-redirect window at (x, y) showing the picture, kept until the
// connection closes.
void show_picture(Display* display, const Image& picture, int x = 0, int y = 0) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), x, y, picture.width, picture.height, 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  // The server's visual is 24-bit TrueColor in 32-bit pixels (the default of
  // Xvfb and of Xorg's dummy driver at depth 24).
  std::vector<char> data(static_cast<size_t>(picture.width) * picture.height * 4);
  for (int i = 0; i < picture.width * picture.height; ++i) {
    data[i * 4 + 0] = static_cast<char>(picture.pixels[i * 3 + 2]);
    data[i * 4 + 1] = static_cast<char>(picture.pixels[i * 3 + 1]);
    data[i * 4 + 2] = static_cast<char>(picture.pixels[i * 3 + 0]);
  }
  XImage* ximage = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                data.data(), picture.width, picture.height, 32, 0);
  XPutImage(display, window, DefaultGC(display, screen), ximage, 0, 0, 0, 0, picture.width,
            picture.height);
  ximage->data = nullptr;  // owned by the vector
  XDestroyImage(ximage);
  XSync(display, False);
}

// The RGB values of the image at (x, y).
std::vector<int> pixel_at(const Image& image, int x, int y) {
  const size_t at = image.offset(x, y);
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// Declares a 640x480 RandR monitor at (x, y) on the display's root window;
// its name atom, for deleting it again.
Atom add_monitor(Display* display, const char* label, int x, int y) {
  const Atom name = XInternAtom(display, label, False);
  XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
  monitor->name = name;
  monitor->x = x;
  monitor->y = y;
  monitor->width = 640;
  monitor->height = 480;
  monitor->mwidth = 170;
  monitor->mheight = 127;
  XRRSetMonitor(display, DefaultRootWindow(display), monitor);
  XFree(monitor);
  XSync(display, False);
  return name;
}

class XvfbCaptureOcr : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<testing::MonitorSize> screen = {{1280, 800}};
    xvfb_ =
        std::make_unique<testing::VirtualDisplay>(testing::VirtualDisplay::Server::xvfb, screen);
    if (xvfb_->unavailable()) GTEST_SKIP() << xvfb_->failure();
    ASSERT_FALSE(xvfb_->name().empty()) << xvfb_->failure();
    setenv("DISPLAY", xvfb_->name().c_str(), 1);
  }

  std::unique_ptr<testing::VirtualDisplay> xvfb_;
};

TEST_F(XvfbCaptureOcr, CapturedWindowTextIsRecognised) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Image picture = text_picture("Orbitkeeper reads this sentence", 900, 200);
  show_picture(display, picture);

  X11ScreenSource source;
  testing::LogCapture log;
  const ScreenCapture capture = capture_screens(source, log.writer());
  ASSERT_EQ(capture.displays.size(), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(capture.displays[0].width, 1280);
  EXPECT_EQ(capture.displays[0].height, 800);
  // The window's pixels arrive unchanged, channel order included.
  const Image& screen = capture.displays[0];
  for (int y : {0, 5, 80, 199}) {
    for (int x : {0, 450, 899}) {
      EXPECT_EQ(pixel_at(screen, x, y), pixel_at(picture, x, y)) << "at " << x << "," << y;
    }
  }

  TesseractRecognizer ocr(log.writer());
  const std::string text = read_screen_text(ocr, capture.displays);
  EXPECT_NE(text.find("Orbitkeeper reads this sentence"), std::string::npos) << text;
  // A second read of the same screen gives the same text: nothing carries over.
  EXPECT_EQ(read_screen_text(ocr, capture.displays), text);
  XCloseDisplay(display);
}

// A monitor that reaches past the screen's edge makes XGetImage fail with an
// X error. Meanwhile a toolkit has put Xlib's default handler back, which
// ends the process on any error it is handed.
TEST_F(XvfbCaptureOcr, AnXErrorFailsOnlyTheGrabItHappensIn) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  X11ScreenSource source;
  ASSERT_EQ(source.grab_displays().status, ScreenGrab::Outcome::ok);
  XSetErrorHandler(nullptr);

  const Window root = DefaultRootWindow(display);
  const Atom name = add_monitor(display, "ORBITKEEPER-PAST-THE-EDGE", 1000, 600);

  const ScreenGrab broken = source.grab_displays();
  EXPECT_EQ(broken.status, ScreenGrab::Outcome::failed);
  EXPECT_TRUE(broken.displays.empty());
  EXPECT_NE(broken.failure.find("X error"), std::string::npos) << broken.failure;

  XRRDeleteMonitor(display, root, name);
  XSync(display, False);
  const ScreenGrab repaired = source.grab_displays();
  EXPECT_EQ(repaired.status, ScreenGrab::Outcome::ok) << repaired.failure;
  EXPECT_EQ(repaired.displays.size(), 1u);
  XCloseDisplay(display);
}

// System V shared-memory segments this process created that still exist.
int own_shared_memory_segments() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the header
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, id = 0, perms = 0, size = 0, creator = 0;
    if (fields >> key >> id >> perms >> size >> creator && creator == getpid()) ++count;
  }
  return count;
}

struct SharedMemoryCase {
  const char* name;
  testing::VirtualDisplay::SharedMemory server;
  int segments_while_capturing;
};

class SharedMemoryCapture : public ::testing::TestWithParam<SharedMemoryCase> {};

// With MIT-SHM the grab goes through one segment per monitor, kept between
// grabs and released with the source; without it (as on a remote display)
// XGetImage serves and no segment is made. The pixels are the same either way.
TEST_P(SharedMemoryCapture, GrabsThePixelsAndReleasesTheSegments) {
  const SharedMemoryCase& c = GetParam();
  testing::VirtualDisplay xvfb(testing::VirtualDisplay::Server::xvfb, {{1280, 800}},
                               testing::VirtualDisplay::WindowManager::none, c.server);
  if (xvfb.unavailable()) GTEST_SKIP() << xvfb.failure();
  ASSERT_FALSE(xvfb.name().empty()) << xvfb.failure();
  setenv("DISPLAY", xvfb.name().c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Image picture = text_picture("Shared or not", 600, 160);
  show_picture(display, picture, 300, 200);
  ASSERT_EQ(own_shared_memory_segments(), 0);
  {
    X11ScreenSource source;
    for (int grab_number = 0; grab_number < 2; ++grab_number) {
      const ScreenGrab grab = source.grab_displays();
      ASSERT_EQ(grab.status, ScreenGrab::Outcome::ok) << grab.failure;
      ASSERT_EQ(grab.displays.size(), 1u);
      for (int y : {0, 5, 80, 159}) {
        for (int x : {0, 300, 599}) {
          EXPECT_EQ(pixel_at(grab.displays[0].image, 300 + x, 200 + y), pixel_at(picture, x, y))
              << "grab " << grab_number << " at " << x << "," << y;
        }
      }
      EXPECT_EQ(own_shared_memory_segments(), c.segments_while_capturing);
    }
  }
  EXPECT_EQ(own_shared_memory_segments(), 0);
  XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SharedMemoryCapture,
    ::testing::Values(
        SharedMemoryCase{"WithMitShm", testing::VirtualDisplay::SharedMemory::offered, 1},
        SharedMemoryCase{"WithoutMitShm", testing::VirtualDisplay::SharedMemory::withheld, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The images of a grab, handed back for the next one to fill.
std::vector<Image> spares_of(ScreenGrab grab) {
  std::vector<Image> spares;
  for (DisplayCapture& shown : grab.displays) spares.push_back(std::move(shown.image));
  return spares;
}

// A monitor appearing and going away changes the sizes grabbed: each grab
// still gives every monitor's own pixels, never a stale or misfitted segment,
// and none of a handed-back image of another size.
TEST_F(XvfbCaptureOcr, MonitorsChangingSizeAreGrabbedAfresh) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Image picture = text_picture("Resized", 400, 120);
  show_picture(display, picture, 200, 150);
  X11ScreenSource source;
  ScreenGrab first = source.grab_displays();
  ASSERT_EQ(first.status, ScreenGrab::Outcome::ok);

  const Window root = DefaultRootWindow(display);
  const Atom name = add_monitor(display, "ORBITKEEPER-SMALL", 200, 150);

  ScreenGrab two = source.grab_displays(spares_of(std::move(first)));
  ASSERT_EQ(two.status, ScreenGrab::Outcome::ok) << two.failure;
  ASSERT_EQ(two.displays.size(), 2u);
  for (const DisplayCapture& shown : two.displays) {
    const int x0 = 200 - shown.left;
    const int y0 = 150 - shown.top;
    EXPECT_EQ(pixel_at(shown.image, x0, y0), pixel_at(picture, 0, 0));
    EXPECT_EQ(pixel_at(shown.image, x0 + 399, y0 + 119), pixel_at(picture, 399, 119));
  }

  XRRDeleteMonitor(display, root, name);
  XSync(display, False);
  const ScreenGrab one = source.grab_displays(spares_of(std::move(two)));
  ASSERT_EQ(one.status, ScreenGrab::Outcome::ok) << one.failure;
  ASSERT_EQ(one.displays.size(), 1u);
  EXPECT_EQ(one.displays[0].image.width, 1280);
  EXPECT_EQ(pixel_at(one.displays[0].image, 200 + 399, 150 + 119), pixel_at(picture, 399, 119));
  XCloseDisplay(display);
}

// A locker may only ask the X server to blank the screen and tell no D-Bus
// service; the server's own screensaver state still stops the scans.
TEST_F(XvfbCaptureOcr, TheServersScreensaverCountsAsLocked) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  DbusLockProbe lock(std::make_unique<XssScreensaverProbe>());
  EXPECT_FALSE(lock.lock_signals().screen_saver_on);
  XForceScreenSaver(display, ScreenSaverActive);
  XSync(display, False);
  EXPECT_TRUE(lock.lock_signals().screen_saver_on);
  XForceScreenSaver(display, ScreenSaverReset);
  XSync(display, False);
  EXPECT_FALSE(lock.lock_signals().screen_saver_on);
  XCloseDisplay(display);
}

TEST_F(XvfbCaptureOcr, IdleTimeIsAnswered) {
  XssIdleProbe idle;
  const std::optional<double> seconds = idle.seconds_since_input();
  ASSERT_TRUE(seconds.has_value());
  EXPECT_GE(*seconds, 0.0);
}

// A colour-mapped screen (8 bits per pixel) has visuals without colour masks;
// it is still captured whole.
TEST(XvfbColourMappedCapture, ScreenWithoutColourMasksIsCaptured) {
  testing::VirtualDisplay xvfb(testing::VirtualDisplay::Server::xvfb, {{640, 480, 8}});
  if (xvfb.unavailable()) GTEST_SKIP() << xvfb.failure();
  ASSERT_FALSE(xvfb.name().empty()) << xvfb.failure();
  setenv("DISPLAY", xvfb.name().c_str(), 1);
  X11ScreenSource source;
  const ScreenGrab grab = source.grab_displays();
  ASSERT_EQ(grab.status, ScreenGrab::Outcome::ok) << grab.failure;
  ASSERT_EQ(grab.displays.size(), 1u);
  EXPECT_EQ(grab.displays[0].image.width, 640);
  EXPECT_EQ(grab.displays[0].image.height, 480);
}

// Words that English recognition misreads ("Gliicksspiel", "Ka3MHO",
// "Begofia"), read in the language the user's locale names.
struct LanguageCase {
  const char* name;
  const char* lang;
  const char* languages;
  const char* word;
};

class LocaleOcr : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    saved_lang_ = std::getenv("LANG") != nullptr ? std::getenv("LANG") : "";
    setenv("LANG", GetParam().lang, 1);
  }
  void TearDown() override { setenv("LANG", saved_lang_.c_str(), 1); }
  std::string saved_lang_;
};

TEST_P(LocaleOcr, WordsAreReadInTheUsersLanguage) {
  testing::LogCapture log;
  TesseractRecognizer ocr(log.writer());
  const std::string text = ocr.ocr_text(text_picture(std::string("Das ist ") + GetParam().word, 900, 200));
  EXPECT_EQ(log.count(std::string("OCR languages: ") + GetParam().languages), 1)
      << ::testing::PrintToString(log.lines());
  EXPECT_NE(text.find(GetParam().word), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleOcr,
    ::testing::Values(LanguageCase{"German", "de_DE.UTF-8", "deu+eng", "Glücksspiel"},
                      LanguageCase{"Russian", "ru_RU.UTF-8", "rus+eng", "казино"},
                      LanguageCase{"Spanish", "es_ES.UTF-8", "spa+eng", "Begoña"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two monitors of different sizes side by side on Xorg's dummy driver: each
// is grabbed whole at its own size, in left-to-right order, and a window on
// the right-hand one shows up in that one's image at its own coordinates.
TEST(DummyMonitorsCapture, EachMonitorIsGrabbedWholeAndInPlace) {
  testing::VirtualDisplay monitors(testing::VirtualDisplay::Server::xorg_dummy,
                                   {{1280, 1024}, {1024, 768}});
  if (monitors.unavailable()) GTEST_SKIP() << monitors.failure();
  ASSERT_FALSE(monitors.name().empty()) << monitors.failure();
  setenv("DISPLAY", monitors.name().c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Image picture = text_picture("Second monitor", 400, 120);
  show_picture(display, picture, 1280 + 100, 50);

  X11ScreenSource source;
  testing::LogCapture log;
  const ScreenCapture capture = capture_screens(source, log.writer());
  ASSERT_EQ(capture.displays.size(), 2u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(capture.displays[0].width, 1280);
  EXPECT_EQ(capture.displays[0].height, 1024);
  EXPECT_EQ(capture.displays[1].width, 1024);
  EXPECT_EQ(capture.displays[1].height, 768);
  for (int y : {0, 5, 119}) {
    for (int x : {0, 200, 399}) {
      EXPECT_EQ(pixel_at(capture.displays[1], 100 + x, 50 + y), pixel_at(picture, x, y))
          << "at " << x << "," << y;
    }
  }
  // The strip: both side by side at their tops, black below the shorter one.
  ASSERT_NE(capture.frame(), nullptr);
  EXPECT_EQ(capture.frame()->width, 1280 + 1024);
  EXPECT_EQ(capture.frame()->height, 1024);
  EXPECT_EQ(pixel_at(*capture.frame(), 1280 + 100, 50), pixel_at(picture, 0, 0));
  EXPECT_EQ(pixel_at(*capture.frame(), 1280 + 500, 900), std::vector<int>({0, 0, 0}));
  XCloseDisplay(display);
}

}  // namespace
}  // namespace orbitkeeper
