// The Shield against an in-memory host: raising, matching windows to
// displays, replacing closed windows, running script, dismissing.

#include "agent/covers/shield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/fake_web_view_host.h"
#include "tests/support/log_capture.h"
#include "tests/support/two_displays.h"

namespace orbitkeeper {
namespace {

using testing::FakeWebViewHost;

using testing::LEFT;
using testing::RIGHT;

// Waits for a change the refresh thread makes; false when it never came.
bool eventually(const std::function<bool()>& done) {
  // Polls up to 500 times, 10 ms apart, so a change has about five seconds to show up; the final
  // call after the loop still counts a change that lands during the last sleep.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A refresh period long enough that the refresh thread never runs during a
// test that does not wait for it.
constexpr double NEVER = 3600;

// Each test starts with the fake host listing LEFT then RIGHT, and with the Shield's log lines
// captured so tests can count them.
class ShieldTest : public ::testing::Test {
 protected:
  ShieldTest() { host.set_displays(std::vector<DisplayInfo>{LEFT, RIGHT}); }

  // Both helpers read the request the fake host recorded when it made the window and dereference
  // it, so the window must be one this host created.
  std::string title(WindowId window) const { return host.request(window)->title; }
  std::string html(WindowId window) const { return host.request(window)->html; }

  FakeWebViewHost host;
  testing::LogCapture log;
};

TEST_F(ShieldTest, PresentMakesOneWindowPerDisplayCarryingTheBridge) {
  Shield shield(log.writer(), &host, "", NEVER);
  std::vector<std::string> received;
  // The handler collects every message posted by any of the windows, whichever window sent it.
  ASSERT_TRUE(shield.present(std::string("<html><head></head><body>cover</body></html>"),
                             [&](const std::string& m) { received.push_back(m); }));
  EXPECT_TRUE(shield.visible());
  const std::vector<WindowId> windows = shield.windows();
  ASSERT_EQ(windows.size(), 2u);
  // Titles read kp_cover_<generation>_<window number>. The first raise is generation 1, and the
  // shield numbers windows in the order it makes them, here in display order.
  EXPECT_EQ(title(windows[0]), "kp_cover_1_1");
  EXPECT_EQ(title(windows[1]), "kp_cover_1_2");
  EXPECT_EQ(host.request(windows[0])->display, LEFT);
  EXPECT_EQ(host.request(windows[1])->display, RIGHT);
  for (WindowId window : windows) {
    // Each page gains the messageHandlers.orbitkeeper bridge and keeps the body it was given.
    EXPECT_NE(html(window).find("messageHandlers.orbitkeeper"), std::string::npos);
    EXPECT_NE(html(window).find("<body>cover</body>"), std::string::npos);
  }

  // Messages are posted from RIGHT first, and they reach the handler in the order they were
  // posted, not in window order.
  host.post(windows[1], "ff");
  host.post(windows[0], R"({"type":"challenge"})");
  host.drain();
  EXPECT_EQ(received, (std::vector<std::string>{"ff", R"({"type":"challenge"})"}));
}

TEST_F(ShieldTest, PresentWhileUpOnlyReconciles) {
  Shield shield(log.writer(), &host, "", NEVER);
  std::vector<std::string> received;
  host.set_displays(std::vector<DisplayInfo>{LEFT});
  // With only LEFT listed, this raise makes a single window, numbered 1.
  ASSERT_TRUE(shield.present(std::string("first page"), [&](const std::string& m) { received.push_back("first " + m); }));

  host.set_displays(std::vector<DisplayInfo>{LEFT, RIGHT});
  // A second present while up still returns true.
  EXPECT_TRUE(shield.present(std::string("second page"),
                             [&](const std::string& m) { received.push_back("second " + m); }));
  const std::vector<WindowId> windows = shield.windows();
  ASSERT_EQ(windows.size(), 2u);
  // The display added meanwhile got the page and handler of the running raise.
  EXPECT_NE(html(windows[1]).find("first page"), std::string::npos);
  EXPECT_EQ(html(windows[1]).find("second page"), std::string::npos);
  // Still generation 1 and window 2: the second present started no new generation.
  EXPECT_EQ(title(windows[1]), "kp_cover_1_2");
  host.post(windows[1], "x");
  host.drain();
  // Only the first handler saw the message, so the second one was never installed.
  EXPECT_EQ(received, std::vector<std::string>{"first x"});
}

TEST_F(ShieldTest, TheProducerRunsOncePerWindowMade) {
  Shield shield(log.writer(), &host, "", NEVER);
  int calls = 0;
  // Each call renders 30 - 7 * calls and then increments the count, so the three calls give "left
  // 30", "left 23" and "left 16".
  ASSERT_TRUE(shield.present(PageProducer([&] { return "<p>left " + std::to_string(30 - 7 * calls++) + "</p>"; }),
                             nullptr));
  EXPECT_EQ(calls, 2);
  shield.reconcile();  // nothing changed: nothing rendered
  EXPECT_EQ(calls, 2);

  // A display plugged in later shows the page rendered now.
  const DisplayInfo third{3200, 0, 800, 600, 1.0, "DP-2"};
  host.set_displays(std::vector<DisplayInfo>{LEFT, RIGHT, third});
  // Only the new display lacks a window, so the producer runs exactly once more.
  shield.reconcile();
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(shield.windows().size(), 3u);
  const WindowId added = host.created().back();
  EXPECT_EQ(host.request(added)->display, third);
  // This is the third call, with calls at 2 when the page was rendered: 30 - 7 * 2 = 16.
  EXPECT_NE(html(added).find("left 16"), std::string::npos);
}

TEST_F(ShieldTest, AProducerThatThrowsLeavesThatDisplayForLater) {
  Shield shield(log.writer(), &host, "", NEVER);
  bool fail = true;
  // Present reports false when a window could not be made, yet the shield stays raised, as the
  // next line checks.
  EXPECT_FALSE(shield.present(PageProducer([&]() -> std::string {
                                if (fail) throw std::runtime_error("template missing");
                                return "page";
                              }),
                              nullptr));
  EXPECT_TRUE(shield.visible());
  // One failure is logged per display, with the exception's message after the prefix.
  EXPECT_EQ(log.count("cover window failed: template missing"), 2);
  fail = false;
  // With the producer working again, reconcile fills both displays that had no window.
  shield.reconcile();
  EXPECT_EQ(shield.windows().size(), 2u);
}

TEST_F(ShieldTest, DismissClosesEveryWindowAndIsHarmlessTwice) {
  Shield shield(log.writer(), &host, "", NEVER);
  shield.dismiss();  // while down
  ASSERT_TRUE(shield.present(std::string("page"), nullptr));
  const std::vector<WindowId> windows = shield.windows();

  shield.dismiss();
  shield.dismiss();
  EXPECT_FALSE(shield.visible());
  EXPECT_TRUE(shield.windows().empty());
  // Exactly the windows of the raise are closed, in order and once each, despite the second
  // dismissal.
  EXPECT_EQ(host.closed(), windows);
  EXPECT_TRUE(host.open().empty());

  shield.reconcile();  // down: nothing is made
  EXPECT_TRUE(host.open().empty());

  // Every raise and every dismissal, even one while down, is a generation:
  // the first dismissal made 1, the raise 2, the two dismissals 3 and 4.
  ASSERT_TRUE(shield.present(std::string("page"), nullptr));
  // The earlier raise made windows 1 and 2, so the first window of this raise is number 3: window
  // numbers keep counting across generations.
  EXPECT_EQ(title(shield.windows()[0]), "kp_cover_5_3");
}

TEST_F(ShieldTest, EvaluateJsReachesEveryWindowAndNothingWhileDown) {
  Shield shield(log.writer(), &host, "", NEVER);
  // While down, the script is sent nowhere: the host's script list below holds only the tick(1)
  // calls.
  shield.evaluate_js("window.lost && window.lost();");
  ASSERT_TRUE(shield.present(std::string("page"), nullptr));
  shield.evaluate_js("window.tick && window.tick(1);");
  const std::vector<WindowId> windows = shield.windows();
  // There is one entry per window, in the order windows() returns them.
  EXPECT_EQ(host.scripts(), (std::vector<std::pair<WindowId, std::string>>{
                                {windows[0], "window.tick && window.tick(1);"},
                                {windows[1], "window.tick && window.tick(1);"}}));
  shield.dismiss();
  shield.evaluate_js("window.tick && window.tick(2);");
  // After dismissal nothing more is sent, so the count stays at two.
  EXPECT_EQ(host.scripts().size(), 2u);
}

TEST_F(ShieldTest, AWindowClosedFromOutsideIsReplacedAtOnce) {
  Shield shield(log.writer(), &host, "", NEVER);
  ASSERT_TRUE(shield.present(std::string("page"), nullptr));
  const std::vector<WindowId> before = shield.windows();

  // The fake host reports the close through the window's on_closed callback, which runs during
  // drain.
  host.close_from_outside(before[1]);
  host.drain();
  const std::vector<WindowId> after = shield.windows();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  // Only RIGHT's window is replaced, by a new window on the same display; LEFT's window is
  // untouched.
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(host.request(after[1])->display, RIGHT);
  // It is the third window the shield has made, still in generation 1 because there was no raise
  // or dismissal in between.
  EXPECT_EQ(title(after[1]), "kp_cover_1_3");
  EXPECT_TRUE(shield.visible());
  EXPECT_TRUE(host.closed().empty());  // the shield closed nothing itself
}

TEST_F(ShieldTest, AClosedEventAfterDismissalChangesNothing) {
  Shield shield(log.writer(), &host, "", NEVER);
  ASSERT_TRUE(shield.present(std::string("page"), nullptr));
  // The request is copied so its on_closed callback can still be called after dismissal.
  const CoverWindowRequest request = *host.request(shield.windows()[0]);
  const WindowId window = shield.windows()[0];
  shield.dismiss();
  request.on_closed(window);  // arrives late from the host's queue
  EXPECT_FALSE(shield.visible());
  // The late event from the dismissed generation makes no replacement window.
  EXPECT_TRUE(host.open().empty());
}

TEST_F(ShieldTest, AClosedEventAfterTheShieldIsGoneIsIgnored) {
  std::function<void(WindowId)> on_closed;
  WindowId window = 0;
  {
    Shield shield(log.writer(), &host, "", NEVER);
    ASSERT_TRUE(shield.present(std::string("page"), nullptr));
    window = shield.windows()[0];
    // The callback is copied out so it can be called after the Shield is destroyed at the end of
    // the block.
    on_closed = host.request(window)->on_closed;
  }
  // After the Shield is gone, calling the callback makes no window.
  on_closed(window);
  EXPECT_TRUE(host.open().empty());
}

TEST_F(ShieldTest, WithoutAHostNothingIsRaised) {
  // With no host, the string given here is the reason placed in the log message.
  Shield shield(log.writer(), nullptr, "cannot open display");
  EXPECT_FALSE(shield.present(std::string("page"), nullptr));
  EXPECT_FALSE(shield.visible());
  // The message is logged once, when present finds no host.
  EXPECT_EQ(log.count("cover unavailable: no web-view host (cannot open display)"), 1);
  // With no host, both of these calls simply return.
  shield.evaluate_js("x()");
  shield.dismiss();
}

TEST_F(ShieldTest, DisplayEnumerationFailures) {
  Shield shield(log.writer(), &host, "", NEVER);
  // With no window yet, one goes wherever the host places it.
  host.set_displays(std::nullopt);
  ASSERT_TRUE(shield.present(std::string("page"), nullptr));
  ASSERT_EQ(shield.windows().size(), 1u);
  // nullopt means the window goes wherever the host places it.
  EXPECT_EQ(host.request(shield.windows()[0])->display, std::nullopt);

  // Once real displays are listed, that window gives way to one per display.
  host.set_displays(std::vector<DisplayInfo>{LEFT, RIGHT});
  shield.reconcile();
  const std::vector<WindowId> windows = shield.windows();
  ASSERT_EQ(windows.size(), 2u);

  // A failed enumeration while windows exist leaves them as they are.
  host.set_displays(std::nullopt);
  shield.reconcile();
  EXPECT_EQ(shield.windows(), windows);

  // A host that lists no displays gets one window wherever it places it.
  host.set_displays(std::vector<DisplayInfo>{});
  shield.reconcile();
  ASSERT_EQ(shield.windows().size(), 1u);
  EXPECT_EQ(host.request(shield.windows()[0])->display, std::nullopt);
}

TEST_F(ShieldTest, TheRefreshThreadFollowsDisplaysAndRetriesFailedWindows) {
  // A short refresh period, so the refresh thread runs during the test.
  Shield shield(log.writer(), &host, "", 0.01);
  // Both windows of the raise fail, so present returns false while the shield stays up.
  host.fail_next_creations(2, "toolkit said no");
  EXPECT_FALSE(shield.present(std::string("page"), nullptr));
  EXPECT_TRUE(shield.visible());
  EXPECT_EQ(log.count("cover window failed: toolkit said no"), 2);
  // The refresh thread retries the displays that have no window until both have one.
  ASSERT_TRUE(eventually([&] { return shield.windows().size() == 2; }));

  host.set_displays(std::vector<DisplayInfo>{LEFT});
  // Once RIGHT is no longer listed, the refresh thread closes its window and leaves LEFT's.
  ASSERT_TRUE(eventually([&] { return shield.windows().size() == 1; }));
  EXPECT_EQ(host.request(shield.windows()[0])->display, LEFT);

  // After dismissal the thread stops asking for displays.
  shield.dismiss();
  // The first pause lets any enumeration already under way finish before the count is taken; over
  // the next 100 ms the count must not change.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int enumerations = host.enumerations();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host.enumerations(), enumerations);
  EXPECT_TRUE(host.open().empty());
}

}  // namespace
}  // namespace orbitkeeper
