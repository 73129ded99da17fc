// The Wayland sensing adapters against a real compositor. wayland_sensing.sh
// starts the session (headless sway with outputs 1280x720 at 0,0 and
// 1024x768 at 1280,0, or headless mutter) and the windows each case reads,
// then runs the cases for that compositor inside it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "os/linux/foreground_wlr_toplevel.h"
#include "os/linux/idle_wayland_notify.h"
#include "os/linux/screen_wlr_screencopy.h"
#include "os/linux/wayland_display.h"
#include "os/linux/wayland_sensing_offer.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

class InWaylandSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
      GTEST_SKIP() << "run by wayland_sensing.sh inside a Wayland session";
    }
  }
};

// The pixels of a binary PPM file as grim writes it; an empty image when it
// cannot be read.
Image read_ppm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int max = 0;
  file >> magic >> width >> height >> max;
  file.get();  // the one white-space byte before the pixels
  if (!file || magic != "P6" || max != 255) return {};
  Image image = Image::black(width, height);
  file.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
  return file ? image : Image{};
}

// What grim, the compositor's own screenshot tool, reads from the output.
Image grim_output(const std::string& output) {
  const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/grim-" + output + ".ppm";
  const std::string command = "grim -t ppm -o " + output + " " + path;
  if (std::system(command.c_str()) != 0) return {};
  return read_ppm(path);
}

bool has_more_than_one_colour(const Image& image) {
  for (size_t i = 3; i < image.pixels.size(); i += 3) {
    if (!std::equal(image.pixels.begin(), image.pixels.begin() + 3, image.pixels.begin() + i)) {
      return true;
    }
  }
  return false;
}

struct ExpectedOutput {
  std::string name;
  int x, y, width, height;
};

void expect_outputs(const std::vector<ExpectedOutput>& expected) {
  const std::unique_ptr<WaylandDisplay> display = WaylandDisplay::connect();
  ASSERT_NE(display, nullptr);
  const auto& outputs = display->outputs();
  ASSERT_EQ(outputs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(outputs[i]->name, expected[i].name);
    EXPECT_EQ(outputs[i]->x, expected[i].x);
    EXPECT_EQ(outputs[i]->y, expected[i].y);
    EXPECT_EQ(outputs[i]->width, expected[i].width);
    EXPECT_EQ(outputs[i]->height, expected[i].height);
  }
}

// sway's wl_output names itself (version 4) but says 0,0 for every output's
// place; xdg-output says where each one sits.
TEST_F(InWaylandSession, SwayOutputsAreListedWithNameLayoutPositionAndPixelSize) {
  expect_outputs({{"HEADLESS-1", 0, 0, 1280, 720}, {"HEADLESS-2", 1280, 0, 1024, 768}});
}

// sway 1.7 offers KDE's idle notification, not yet ext-idle-notify.
TEST_F(InWaylandSession, SwayOffersEverySensingProtocol) {
  const WaylandSensingOffer offer = wayland_sensing_offer();
  EXPECT_TRUE(offer.screencopy);
  EXPECT_TRUE(offer.foreign_toplevel);
  EXPECT_TRUE(offer.idle_notify);
}

// mutter's wl_output is version 3, without names: those come from xdg-output.
TEST_F(InWaylandSession, MutterOutputsAreNamedByXdgOutput) {
  expect_outputs({{"Meta-0", 0, 0, 1280, 720}, {"Meta-1", 1280, 0, 1024, 768}});
}

// A foot window showing a word sits on the first output.
TEST_F(InWaylandSession, SwayScreencopyGrabsEachOutputWholeAsGrimSeesIt) {
  WlrScreencopySource source;
  const ScreenGrab first = source.grab_displays();
  ASSERT_EQ(first.status, ScreenGrab::Outcome::ok) << first.failure;
  struct Expected {
    const char* output;
    int left, top, width, height;
  };
  const Expected expected[] = {{"HEADLESS-1", 0, 0, 1280, 720}, {"HEADLESS-2", 1280, 0, 1024, 768}};
  ASSERT_EQ(first.displays.size(), std::size(expected));
  std::vector<Image> grim;
  for (const Expected& e : expected) grim.push_back(grim_output(e.output));

  // The second grab refills the first one's images and the buffers it kept.
  std::vector<Image> spare;
  for (const DisplayCapture& display : first.displays) spare.push_back(display.image);
  const ScreenGrab second = source.grab_displays(std::move(spare));
  ASSERT_EQ(second.status, ScreenGrab::Outcome::ok) << second.failure;
  ASSERT_EQ(second.displays.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].output);
    const DisplayCapture& display = second.displays[i];
    EXPECT_EQ(display.left, expected[i].left);
    EXPECT_EQ(display.top, expected[i].top);
    EXPECT_EQ(display.image.width, expected[i].width);
    EXPECT_EQ(display.image.height, expected[i].height);
    // Both read the same output buffer through the same protocol, so the
    // copies agree to the byte, in rows' order too.
    EXPECT_TRUE(display.image == grim[i]) << "the grab differs from grim's";
    EXPECT_TRUE(display.image == first.displays[i].image) << "a still screen grabbed twice differs";
  }
  EXPECT_TRUE(has_more_than_one_colour(second.displays[0].image)) << "the window is not shown";
}

// Reads front_context until it answers what is wanted or a few seconds pass:
// focus moves when sway gets to it, and the adapter never waits for events.
FrontWindow front_when(ForegroundSource& source,
                       const std::function<bool(const FrontWindow&)>& want) {
  FrontWindow front;
  for (int i = 0; i < 100; ++i) {
    front = source.front_context();
    if (want(front)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return front;
}

// Two foot windows are open, "orbit-second" opened last and so focused.
TEST_F(InWaylandSession, SwayToplevelFollowsTheFocus) {
  testing::LogCapture log;
  WlrToplevelForegroundSource source(log.writer());
  FrontWindow front = source.front_context();
  EXPECT_EQ(front.app, "orbit-second");
  EXPECT_EQ(front.title, "Second window");
  EXPECT_EQ(front.pid, 0);

  ASSERT_EQ(std::system("swaymsg -q '[app_id=orbit-first] focus'"), 0);
  front = front_when(source, [](const FrontWindow& f) { return f.app != "orbit-second"; });
  EXPECT_EQ(front.app, "orbit-first");
  EXPECT_EQ(front.title, "First window");

  // The window in front closes: its handle is let go and the other one
  // takes the focus.
  ASSERT_EQ(std::system("swaymsg -q '[app_id=orbit-first] kill'"), 0);
  front = front_when(source, [](const FrontWindow& f) { return f.app != "orbit-first"; });
  EXPECT_EQ(front.app, "orbit-second");
  EXPECT_EQ(front.title, "Second window");

  // An empty workspace has no window in front; the connection is still
  // whole after the closed window's handle went, or this would be logged.
  ASSERT_EQ(std::system("swaymsg -q workspace 9"), 0);
  front = front_when(source, [](const FrontWindow& f) { return f.app.empty(); });
  EXPECT_EQ(front.app, "");
  EXPECT_EQ(front.title, "");
  EXPECT_TRUE(log.lines().empty());
}

// Nobody touches the headless session's (absent) keyboard and mouse.
TEST_F(InWaylandSession, SwayIdleGrowsPastTheTimeoutWithoutInput) {
  const auto timeout = std::chrono::seconds(1);
  WaylandIdleNotifyProbe probe(timeout);
  EXPECT_EQ(probe.seconds_since_input(), 0.0);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  const std::optional<double> idle = probe.seconds_since_input();
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(idle.has_value());
  // Idle since the watch began: about the time waited, never more, and well
  // past the timeout.
  EXPECT_GT(*idle, 2.0);
  EXPECT_LE(*idle, waited.count() + 0.25);

  // The pointer moves: someone is there again.
  ASSERT_EQ(std::system("swaymsg -q seat seat0 cursor move 10 10"), 0);
  std::optional<double> after = probe.seconds_since_input();
  for (int i = 0; i < 40 && after != 0.0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = probe.seconds_since_input();
  }
  EXPECT_EQ(after, 0.0);
}

// Asks again for a few seconds until the answer is what is wanted: the
// compositor takes a moment to go.
template <typename Answer>
Answer answer_when(const std::function<Answer()>& ask,
                   const std::function<bool(const Answer&)>& want) {
  Answer answer = ask();
  for (int i = 0; i < 100 && !want(answer); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = ask();
  }
  return answer;
}

// sway exits under adapters connected to it.
TEST_F(InWaylandSession, SwayGoneLeavesEveryAdapterUnavailable) {
  WlrScreencopySource screen;
  ASSERT_EQ(screen.grab_displays().status, ScreenGrab::Outcome::ok);
  testing::LogCapture log;
  WlrToplevelForegroundSource foreground(log.writer());
  foreground.front_context();
  WaylandIdleNotifyProbe idle;
  ASSERT_EQ(idle.seconds_since_input(), 0.0);

  // sway may be gone before it answers the exit, so swaymsg's word is not
  // asked for; the adapters' answers below tell whether it went.
  ASSERT_EQ(std::system("swaymsg -q exit 2>/dev/null || true"), 0);
  const ScreenGrab grab = answer_when<ScreenGrab>(
      [&] { return screen.grab_displays(); },
      [](const ScreenGrab& g) { return g.status != ScreenGrab::Outcome::ok; });
  EXPECT_EQ(grab.status, ScreenGrab::Outcome::unavailable) << grab.failure;
  EXPECT_TRUE(grab.displays.empty());
  for (int call = 0; call < 2; ++call) {
    const FrontWindow front = foreground.front_context();
    EXPECT_EQ(front.app, "");
    EXPECT_EQ(front.title, "");
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{"front window lookup failed: the connection to "
                                                  "the Wayland compositor broke"});
  EXPECT_EQ(answer_when<std::optional<double>>([&] { return idle.seconds_since_input(); },
                                               [](const auto& a) { return !a.has_value(); }),
            std::nullopt);
}

// mutter offers none of the wlroots protocols, nor an idle notification.
TEST_F(InWaylandSession, MutterAnswersEachPortsUnavailable) {
  const WaylandSensingOffer offer = wayland_sensing_offer();
  EXPECT_FALSE(offer.screencopy);
  EXPECT_FALSE(offer.foreign_toplevel);
  EXPECT_FALSE(offer.idle_notify);

  WlrScreencopySource screen;
  const ScreenGrab grab = screen.grab_displays();
  EXPECT_EQ(grab.status, ScreenGrab::Outcome::unavailable);
  EXPECT_EQ(grab.failure, "the Wayland compositor offers no wlr-screencopy");
  EXPECT_TRUE(grab.displays.empty());

  testing::LogCapture log;
  WlrToplevelForegroundSource foreground(log.writer());
  for (int call = 0; call < 2; ++call) {
    const FrontWindow front = foreground.front_context();
    EXPECT_EQ(front.app, "");
    EXPECT_EQ(front.title, "");
  }
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"front window lookup failed: the Wayland compositor offers "
                                     "no wlr-foreign-toplevel-management"});

  WaylandIdleNotifyProbe idle;
  EXPECT_EQ(idle.seconds_since_input(), std::nullopt);
}

}  // namespace
}  // namespace orbitkeeper
