// The host that comes up late: an agent started before its display answers
// retries once a minute and serves covers once a host opens.

#include "agent/covers/late_web_view_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_web_view_host.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using testing::FakeClock;
using testing::FakeWebViewHost;

const char* const HEADLESS_LINE =
    "web-view host unavailable (no display :7) — running headless (no block overlay).";

// A factory that fails until its attempt number `opens_at` (0 is the first),
// noting the monotonic time of every attempt.
class ScriptedFactory {
 public:
  ScriptedFactory(std::shared_ptr<FakeClock> clock, int opens_at) : clock_(clock), opens_at_(opens_at) {}

  LateWebViewHost::Factory factory() {
    return [this](std::string& failure) -> std::unique_ptr<WebViewHost> {
      attempts.push_back(clock_->monotonic());
      if (static_cast<int>(attempts.size()) - 1 < opens_at_) {
        failure = "no display :7";
        return nullptr;
      }
      auto host = std::make_unique<FakeWebViewHost>();
      opened = host.get();
      return host;
    };
  }

  std::vector<double> attempts;  // main thread only
  FakeWebViewHost* opened = nullptr;

 private:
  std::shared_ptr<FakeClock> clock_;
  int opens_at_;
};

// The host's retry loop spins the fake clock while its worker thread, in real
// time, starts and runs. Pacing each fake sleep keeps the fake time that
// passes meanwhile far inside the clock's limit, however slowly that thread
// is scheduled.
std::shared_ptr<FakeClock> paced_clock() {
  auto clock = std::make_shared<FakeClock>(1'700'000'000, 1000);
  clock->on_sleep = [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); };
  return clock;
}

// Waits in real time for the host to come up; false when it never did.
bool wait_until_up(const LateWebViewHost& host) {
  for (int i = 0; i < 1000 && !host.up(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return host.up();
}

TEST(LateWebViewHost, RetriesEveryMinuteUntilADisplayAnswers) {
  auto clock = paced_clock();
  ScriptedFactory script(clock, /*opens_at=*/4);
  testing::LogCapture log;
  LateWebViewHost host(script.factory(), clock, log.writer());

  // Headless until then: no displays, and a cover window says why.
  EXPECT_FALSE(host.up());
  EXPECT_FALSE(host.displays().has_value());
  const WindowResult refused = host.create_cover_window({});
  EXPECT_EQ(refused.window, 0u);
  EXPECT_EQ(refused.failure, "no web-view host yet (no display :7)");
  EXPECT_EQ(host.unavailable(), "no display :7");
  EXPECT_EQ(log.lines(), std::vector<std::string>{HEADLESS_LINE});

  WindowResult made;
  host.run([&] {
    ASSERT_TRUE(wait_until_up(host));
    EXPECT_EQ(host.unavailable(), std::nullopt);
    made = host.create_cover_window({});
  });

  EXPECT_EQ(script.attempts, (std::vector<double>{1000, 1060, 1120, 1180, 1240}));
  ASSERT_NE(script.opened, nullptr);
  EXPECT_NE(made.window, 0u);
  EXPECT_EQ(script.opened->created(), std::vector<WindowId>{made.window});
  EXPECT_EQ(log.count("web-view host up — covers can appear."), 1);
  EXPECT_EQ(log.count(HEADLESS_LINE), 1) << "failed retries are not logged again";
}

TEST(LateWebViewHost, HostOpenAtStartServesFromTheFirstWindow) {
  auto clock = std::make_shared<FakeClock>();
  ScriptedFactory script(clock, /*opens_at=*/0);
  testing::LogCapture log;
  LateWebViewHost host(script.factory(), clock, log.writer());

  bool up_in_worker = false;
  host.run([&] { up_in_worker = host.up() && host.create_cover_window({}).window != 0; });

  EXPECT_TRUE(up_in_worker);
  EXPECT_EQ(script.attempts.size(), 1u);
  EXPECT_TRUE(log.lines().empty());
}

TEST(LateWebViewHost, RunReturnsWhenTheWorkerEndsWithoutADisplay) {
  struct Case {
    const char* name;
    std::function<void()> worker;
    long failure_lines;
  } cases[] = {
      {"worker returns", [] {}, 0},
      {"worker throws", [] { throw std::runtime_error("boom"); }, 1},
  };
  for (const auto& c : cases) {
    auto clock = paced_clock();
    ScriptedFactory script(clock, /*opens_at=*/1'000'000);
    testing::LogCapture log;
    LateWebViewHost host(script.factory(), clock, log.writer());
    host.run(c.worker);
    EXPECT_FALSE(host.up()) << c.name;
    EXPECT_EQ(log.count("web-view host worker failed: boom"), c.failure_lines) << c.name;
  }
}

}  // namespace
}  // namespace orbitkeeper
