// Matching cover windows to displays, without a host.

#include "agent/covers/shield_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/two_displays.h"

namespace orbitkeeper {
namespace {

// Builds a display with scale 1 and no name unless given.
DisplayInfo display(int x, int y, int width, int height, double scale = 1.0, std::string name = "") {
  return DisplayInfo{x, y, width, height, scale, std::move(name)};
}

TEST(ScreenIdentifier, FollowsTheFirstRuleThatApplies) {
  // An absent display is "default"; a name wins over geometry; unnamed displays use
  // x,y,width,height,scale, where scale 1.0 prints as 1 and negative offsets are kept.
  EXPECT_EQ(screen_identifier(std::nullopt), "default");
  EXPECT_EQ(screen_identifier(display(1920, 0, 1280, 1024, 1.0, "HDMI-1")), "device:HDMI-1");
  EXPECT_EQ(screen_identifier(display(1920, 0, 1280, 1024, 1.5)), "geometry:1920,0,1280,1024,1.5");
  EXPECT_EQ(screen_identifier(display(-1280, 0, 1280, 1024)), "geometry:-1280,0,1280,1024,1");
}

TEST(ScreenGeometry, AbsentDisplayHasNone) {
  EXPECT_EQ(screen_geometry(std::nullopt), std::nullopt);
  // The name is dropped; only position, size and scale remain.
  EXPECT_EQ(screen_geometry(display(10, 20, 30, 40, 2.0, "DP-1")), (ScreenGeometry{10, 20, 30, 40, 2.0}));
}

// Windows are numbered in creation order; a record of what was made and closed.
struct Recorder {
  // Pre-incremented, so the first window is 1, and 0 can stand for a failed creation.
  WindowId next = 0;
  std::vector<std::string> created;  // identities, in order
  std::vector<WindowId> closed;
  bool fail = false;

  void run(Surfaces& surfaces, const std::vector<Screen>& displays) {
    reconcile_screens(
        surfaces, displays,
        [this](const Screen& screen) -> WindowId {
          // A creation that fails returns 0 without being recorded.
          if (fail) return 0;
          created.push_back(screen_identifier(screen));
          return ++next;
        },
        [this](WindowId window) { closed.push_back(window); });
  }
};

struct MatchCase {
  const char* name;
  std::vector<Screen> before;
  std::vector<Screen> after;
  std::vector<WindowId> closed;       // windows of `before` closed by the second pass
  std::vector<std::string> created;   // identities created by the second pass
  std::vector<std::string> keys_after;
};

class ReconcileScreens : public ::testing::TestWithParam<MatchCase> {};

// The first pass starts from nothing, so nothing is closed; clearing created then isolates what
// the second pass adds. Every surface left must own a real window.
TEST_P(ReconcileScreens, KeepsOnlyWindowsWhoseDisplayIsUnchanged) {
  const MatchCase& c = GetParam();
  Surfaces surfaces;
  Recorder recorder;
  recorder.run(surfaces, c.before);
  recorder.created.clear();
  recorder.run(surfaces, c.after);
  EXPECT_EQ(recorder.closed, c.closed);
  EXPECT_EQ(recorder.created, c.created);
  std::vector<std::string> keys;
  for (const auto& [key, surface] : surfaces) {
    keys.push_back(key);
    EXPECT_NE(surface.window, 0u);
  }
  EXPECT_EQ(keys, c.keys_after);
}

using testing::LEFT;
using testing::RIGHT;

// A named display whose size or scale changes is closed and made again under the same identity; an
// unnamed display that moves gets a new identity. Windows are numbered from the first pass, so
// LEFT's is 1 and RIGHT's 2. The absent display's "default" window gives way to real displays and
// comes back when they are all gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileScreens,
    ::testing::Values(
        MatchCase{"unchanged", {LEFT, RIGHT}, {LEFT, RIGHT}, {}, {}, {"device:DP-1", "device:HDMI-1"}},
        MatchCase{"added", {LEFT}, {LEFT, RIGHT}, {}, {"device:HDMI-1"}, {"device:DP-1", "device:HDMI-1"}},
        MatchCase{"removed", {LEFT, RIGHT}, {LEFT}, {2}, {}, {"device:DP-1"}},
        MatchCase{"resized", {LEFT, RIGHT}, {LEFT, display(1920, 0, 1920, 1080, 1.0, "HDMI-1")}, {2},
                  {"device:HDMI-1"}, {"device:DP-1", "device:HDMI-1"}},
        MatchCase{"rescaled", {LEFT, RIGHT}, {display(0, 0, 1920, 1080, 2.0, "DP-1"), RIGHT}, {1},
                  {"device:DP-1"}, {"device:DP-1", "device:HDMI-1"}},
        MatchCase{"unnamed display moved", {display(0, 0, 800, 600)}, {display(800, 0, 800, 600)}, {1},
                  {"geometry:800,0,800,600,1"}, {"geometry:800,0,800,600,1"}},
        MatchCase{"absent display gives way to real ones", {std::nullopt}, {LEFT, RIGHT}, {1},
                  {"device:DP-1", "device:HDMI-1"}, {"device:DP-1", "device:HDMI-1"}},
        MatchCase{"all displays gone", {LEFT, RIGHT}, {std::nullopt}, {1, 2}, {"default"}, {"default"}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        // Test names must be identifiers, so spaces and other symbols become underscores.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(ReconcileScreensEquality, ALaterDisplayWithAnEqualIdentityWins) {
  Surfaces surfaces;
  Recorder recorder;
  // Both displays are named X, so they share the identity "device:X".
  recorder.run(surfaces, {display(0, 0, 800, 600, 1.0, "X"), display(5, 5, 640, 480, 1.0, "X")});
  ASSERT_EQ(surfaces.size(), 1u);
  // Only one surface remains, holding the later display's geometry.
  EXPECT_EQ(surfaces.at("device:X").geometry, (ScreenGeometry{5, 5, 640, 480, 1.0}));
}

TEST(ReconcileScreensFailure, ADisplayWhoseWindowFailsIsTriedAgainNextTime) {
  Surfaces surfaces;
  Recorder recorder;
  recorder.fail = true;
  // The window for LEFT fails, so no surface is kept for it.
  recorder.run(surfaces, {LEFT});
  EXPECT_TRUE(surfaces.empty());
  recorder.fail = false;
  recorder.run(surfaces, {LEFT});
  // With no surface left by the failed pass, the next pass creates LEFT's window again.
  EXPECT_EQ(recorder.created, std::vector<std::string>{"device:DP-1"});
  EXPECT_EQ(surfaces.size(), 1u);
}

}  // namespace
}  // namespace orbitkeeper
