// The covers' host wrapper against the in-memory host: it asks for the
// painting once, stamps it on every window, paces the full-screen pages from
// the CPU it is told was used, and sums a cover up when it goes.

#include "agent/covers/paced_web_view_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "agent/covers/sky_governor.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_web_view_host.h"

namespace orbitkeeper {
namespace {

using testing::FakeClock;
using testing::FakeWebViewHost;

// The wrapper on a fake host, a fake clock and a CPU figure the test sets.
// The pacing thread's period is far beyond any test: the test paces by hand.
class Paced {
 public:
  // Wires the wrapper's ports to state the test owns: log lines gathered under a mutex, the shared
  // fake clock, a painting decision whose probe counts each call in probes_ and returns the given
  // renderer name, and a CPU total read from cpu_. The later GPU test passes "gpu" as
  // override_value alongside a software renderer name.
  explicit Paced(std::optional<std::string> renderer, std::optional<std::string> override_value = std::nullopt) {
    CoverPacingPorts ports;
    // The mutex guards lines_ because the wrapper may log from its pacing thread as well as the
    // test's; lines() copies under the same lock.
    ports.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    };
    ports.clock = clock_;
    // The probe captures renderer by value, so it stays valid however long the decision lives.
    decision_ = std::make_unique<CoverPaintingDecision>(
        [this, renderer] {
          ++probes_;
          return renderer;
        },
        std::move(override_value), ports.log);
    // The wrapper's painting port defers to decision_ at call time, so the probe runs only when
    // the wrapper first asks; the first test expects probes_ to be 0 until the first window is
    // made.
    ports.painting = [this] { return decision_->painting(); };
    ports.cpu_seconds = [this] { return std::optional<double>(cpu_.load()); };
    host_.set_displays(std::vector<DisplayInfo>{});
    // The 3600 is the period the class comment calls far beyond any test, so pacing happens only
    // when period() calls pace().
    paced_ = std::make_unique<PacedWebViewHost>(host_, std::move(ports), 3600);
  }

  // A full-screen cover on a display at the origin with scale 1.0 and no name; the handler
  // receives the page messages the wrapper does not keep for itself.
  WindowId cover(int width = 1920, int height = 1080, MessageHandler handler = {}) {
    CoverWindowRequest request;
    request.title = "kp_cover";
    request.html = "<p>";
    request.display = DisplayInfo{0, 0, width, height, 1.0, ""};
    request.on_message = std::move(handler);
    return paced_->create_cover_window(request).window;
  }
  // A card has a placement rather than a display, and the tests expect it never to be sent a pace
  // snippet.
  WindowId card() {
    CoverWindowRequest request;
    request.title = "card";
    request.placement = WindowPlacement{0, 0, 300, 200, false};
    return paced_->create_cover_window(request).window;
  }
  // A period in which the cover used that share of a core.
  void period(double cores, double seconds = SKY_PACE_SECONDS) {
    // The clock moves first, then the CPU total grows by cores × seconds, so pace() sees both; for
    // example, period(2.0, 10) adds 20 CPU seconds over 10 s.
    clock_->advance(seconds);
    cpu_ = cpu_.load() + cores * seconds;
    paced_->pace();
  }
  // The interval the last snippet sent to that window asked for; -1 when none.
  double paced_interval(WindowId window) const {
    // Every script sent to the window is checked, and found is overwritten each time, so the last
    // matching snippet wins; "kpSky.pace(125.5)" yields 125.5.
    double found = -1;
    static const std::regex pace(R"(kpSky\.pace\(([\d.]+)\))");
    for (const auto& [to, js] : host_.scripts()) {
      std::smatch m;
      if (to == window && std::regex_search(js, m, pace)) found = std::stod(m[1]);
    }
    return found;
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  FakeWebViewHost host_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  // Starts at 100 CPU seconds rather than 0; atomic because the cpu_seconds port may be read on
  // the pacing thread.
  std::atomic<double> cpu_{100};
  std::atomic<int> probes_{0};
  std::unique_ptr<CoverPaintingDecision> decision_;
  std::unique_ptr<PacedWebViewHost> paced_;

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(PacedWebViewHost, LearnsThePaintingOnceAtTheFirstWindowAndStampsItOnEvery) {
  // A hardware renderer name; the expected log line shows it leads to GPU painting.
  Paced paced("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  EXPECT_EQ(paced.paced_->painting(), std::nullopt);
  EXPECT_EQ(paced.probes_, 0);
  paced.cover();
  paced.card();
  paced.cover();
  // The card and the second cover reuse the decision made for the first cover.
  EXPECT_EQ(paced.probes_, 1);
  EXPECT_EQ(paced.paced_->painting(), CoverPainting::gpu);
  for (const CoverWindowRequest& made : paced.host_.made()) EXPECT_EQ(made.painting, CoverPainting::gpu);
  EXPECT_EQ(paced.lines(), std::vector<std::string>{
                               "Covers paint on the GPU (GL renderer: Mesa Intel(R) UHD Graphics 620 (KBL GT2))"});
}

TEST(PacedWebViewHost, OnTheCpuTheIntervalGrowsUntilTheCoverFitsItsBudget) {
  // A software renderer name, which here leads to CPU painting.
  Paced paced("llvmpipe (LLVM 15.0.6, 256 bits)");
  const WindowId left = paced.cover();
  const WindowId right = paced.cover();
  const WindowId card = paced.card();
  EXPECT_EQ(paced.host_.made()[0].painting, CoverPainting::cpu);
  // 40 ms of CPU a placement on each display, at whatever rate was set.
  double used = 0;
  for (int i = 0; i < 30; ++i) {
    // Models the cover's use as 0.02 of a core plus 40 ms of CPU per placement on each of two
    // displays at 1000/interval placements a second; at 100 ms that is 0.02 + 2 × 0.04 × 10 = 0.82
    // of a core.
    used = 0.02 + 2 * 0.04 * 1000 / paced.paced_->interval_ms();
    paced.period(used);
  }
  // After 30 periods the use must land in the top fifth of the two-display budget without
  // exceeding it.
  EXPECT_LE(used, 2 * COVER_CORES_PER_DISPLAY);
  EXPECT_GT(used, 0.8 * 2 * COVER_CORES_PER_DISPLAY);
  EXPECT_GT(paced.paced_->interval_ms(), 100);
  EXPECT_NEAR(paced.paced_interval(left), paced.paced_->interval_ms(), 0.1);
  EXPECT_NEAR(paced.paced_interval(right), paced.paced_->interval_ms(), 0.1);
  EXPECT_EQ(paced.paced_interval(card), -1) << "a card has no sky";
}

TEST(PacedWebViewHost, OnTheGpuTheSkyKeepsItsFullRate) {
  Paced paced("llvmpipe (LLVM 15.0.6, 256 bits)", "gpu");
  const WindowId window = paced.cover();
  // Even at 1.5 cores a period, GPU painting keeps the interval at its fastest.
  for (int i = 0; i < 5; ++i) paced.period(1.5);
  EXPECT_NEAR(paced.paced_interval(window), SKY_FASTEST_INTERVAL_MS, 0.1);
}

TEST(PacedWebViewHost, NothingIsPacedWhileNoCoverIsUp) {
  Paced paced(std::nullopt);
  const WindowId card = paced.card();
  paced.period(2.0);
  EXPECT_TRUE(paced.host_.scripts().empty());
  const WindowId window = paced.cover();
  paced.paced_->close_window(window);
  paced.period(2.0);
  EXPECT_TRUE(paced.host_.scripts().empty());
  // The card was really made, so the empty script lists are not down to a failed creation.
  EXPECT_NE(card, 0u);
}

TEST(PacedWebViewHost, PlacementCountsStayHereAndEverythingElseReachesThePage) {
  Paced paced(std::nullopt);
  std::vector<std::string> received;
  const WindowId window = paced.cover(1920, 1080, [&](const std::string& m) { received.push_back(m); });
  paced.host_.post(window, R"({"type":"skyPlacements","count":3})");
  // The text equals "skyPlacements" but the type does not, and the bare "ff" is not JSON; both
  // must still reach the page's handler.
  paced.host_.post(window, R"({"type":"appeal","text":"skyPlacements"})");
  paced.host_.post(window, "ff");
  paced.host_.drain();
  EXPECT_EQ(received, (std::vector<std::string>{R"({"type":"appeal","text":"skyPlacements"})", "ff"}));
}

TEST(PacedWebViewHost, TheLastWindowGoingLogsThePlacementsAndTheCpuPerDisplay) {
  Paced paced("llvmpipe");
  const WindowId left = paced.cover();
  const WindowId right = paced.cover();
  // Over 10 s each page places 60 times; the cover uses 0.4 of a core.
  paced.host_.post(left, R"({"type":"skyPlacements","count":0})");
  paced.host_.post(right, R"({"type":"skyPlacements","count":5})");
  paced.host_.drain();
  paced.clock_->advance(10);
  paced.cpu_ = paced.cpu_.load() + 4.0;
  // Each page adds 60 placements over 10 s, so the summary reads 6.0 a second; 4 CPU seconds over
  // 10 s is 0.4 of a core, 20% for each of the two displays.
  paced.host_.post(left, R"({"type":"skyPlacements","count":60})");
  paced.host_.post(right, R"({"type":"skyPlacements","count":65})");
  paced.host_.drain();
  paced.paced_->close_window(left);
  // Only the painting line so far.
  EXPECT_EQ(paced.lines().size(), 1u) << "one window is still up";
  // A window closed by the host counts as going too, once its close event is drained.
  paced.host_.close_from_outside(right);
  paced.host_.drain();
  ASSERT_EQ(paced.lines().size(), 2u);
  EXPECT_EQ(paced.lines()[1], "cover sky: 6.0 placements a second, 20% of a core per display over 10 s");
}

TEST(PacedWebViewHost, APageThatReportsNothingIsSaidSo) {
  Paced paced("llvmpipe");
  const WindowId window = paced.cover(3840, 2160);
  // 10 CPU seconds over 20 s is half a core, yet 12% is expected: a quarter of that, the ratio of
  // 1920x1080 to this cover's 3840x2160.
  paced.clock_->advance(20);
  paced.cpu_ = paced.cpu_.load() + 10.0;
  paced.paced_->close_window(window);
  // The painting line, then the summary; with no skyPlacements messages the summary has no rate.
  ASSERT_EQ(paced.lines().size(), 2u);
  EXPECT_EQ(paced.lines()[1], "cover sky: no placements reported, 12% of a core per display over 20 s");
}

}  // namespace
}  // namespace orbitkeeper
