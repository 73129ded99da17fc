#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

class CooldownTest : public testing::MonitorFixture {
 protected:
  /// Raises a cover and answers how long it stayed up (fake seconds).
  double cover(const std::string& reason, const std::optional<std::string>& meter = "block",
               std::optional<double> seconds = std::nullopt) {
    double start = clock->monotonic();
    monitor->covers().trigger_cooldown(reason, meter, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, nullptr, seconds);
    return monitor->scan_paused_until - start - 30;  // minus the grace
  }
};

TEST_F(CooldownTest, LadderLengthsInTheRollingWindow) {
  make();
  struct Step {
    double wait_before;  // seconds since the previous cover started
    std::string reason;
    std::optional<std::string> meter;
    double length;
  } steps[] = {
      {0, "text: 'casino'", "block", 30},       // fresh window: first is short
      {100, "text: 'casino'", "block", 60},     // second within the window
      {100, "mission: Essay", "mission", 30},   // the other ladder starts fresh
      {100, "time limit: Video", std::nullopt, 60},  // no ladder: always the full length
  };
  for (const auto& step : steps) {
    clock->advance(step.wait_before);
    EXPECT_DOUBLE_EQ(cover(step.reason, step.meter), step.length) << step.reason;
  }
  EXPECT_EQ(monitor->covers().ladder("block").size(), 2u);
  EXPECT_EQ(monitor->covers().ladder("mission").size(), 1u);
  EXPECT_EQ(logs.count("COOLDOWN triggered (time limit: Video). meter=None 0 on this ladder in "
                       "window."),
            1);
}

TEST_F(CooldownTest, WindowBoundaryIsInclusive) {
  for (double gap : {1800.0, 1800.5}) {
    make();
    double first_at = clock->monotonic();
    cover("text: 'x'");
    clock->advance(first_at + gap - clock->monotonic());
    EXPECT_DOUBLE_EQ(cover("text: 'x'"), gap == 1800.0 ? 60 : 30) << gap;
  }
}

TEST_F(CooldownTest, ServiceCountAndGivenLengthsWinOnce) {
  make();
  struct Case {
    const char* reply;
    std::optional<double> given;
    double length;
  } cases[] = {
      {R"({"status": "WORD_DETECT", "meter": {"count": 3}})", std::nullopt, 60},
      {R"({"status": "WORD_DETECT", "meter": {"count": 1}})", std::nullopt, 30},
      {R"({"status": "AI_DETECT", "meter": {"count": 0}})", std::nullopt, 60},  // the ladder's 4th
      {R"({"status": "WORD_DETECT", "meter": {"count": 1}})", 45.0, 45},
      {R"({"status": "CLEAN", "meter": {"count": 1}})", std::nullopt, 60},
  };
  for (const auto& c : cases) {
    monitor->note_mission(decode_reply_news(*parse_json(c.reply)));
    EXPECT_DOUBLE_EQ(cover("text: 'x'", "block", c.given), c.length) << c.reply;
    EXPECT_FALSE(monitor->covers().server_block_seconds()) << "used once: " << c.reply;
  }
}

TEST_F(CooldownTest, CoverReportsClearsAndCarriesTheHeadsUp) {
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1920, 1080, 1.0, "HDMI-1"}});
  monitor->note_mission(decode_reply_news(*parse_json(R"({"meter": {"warn": true}})")));
  std::optional<std::string> page;
  clock->on_sleep = [&] {
    if (!page) page = host.open().begin()->second.html;
  };
  monitor->covers().trigger_cooldown("text: 'casino'", "block", "Gambling", "casino");
  clock->on_sleep = nullptr;
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("Heads up: one more block and every device on this account takes a "
                       "ten-minute break."),
            std::string::npos);
  ASSERT_EQ(requests("/devices/blocking"), 2u);
  Json up = service.requests("/devices/blocking")[0].json();
  EXPECT_EQ(up["seconds"], 30);
  EXPECT_EQ(up["sourceKind"], "keyword");
  EXPECT_EQ(up["reason"], "text: 'casino'");
  EXPECT_TRUE(host.open().empty());
  EXPECT_FALSE(monitor->covers().overlay_visible());
}

TEST_F(CooldownTest, LateWindowCountsDownFromTimeLeft) {
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1920, 1080, 1.0, "HDMI-1"}});
  std::optional<std::string> late_page;
  double start = clock->monotonic();
  clock->on_sleep = [&] {
    if (!late_page && clock->monotonic() - start >= 20) {
      late_page = monitor->covers().overlay_page_for_new_display();
    }
  };
  cover("text: 'casino'", "block", 60.0);
  clock->on_sleep = nullptr;
  ASSERT_TRUE(late_page);
  EXPECT_NE(late_page->find("({seconds: 40"), std::string::npos);
  EXPECT_EQ(late_page->find(OVERLAY_SECONDS_TOKEN), std::string::npos);
}

TEST_F(CooldownTest, AcceptedAppealEndsCoverAndLeavesTheLadder) {
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"}});
  service.script("/challenges", {{200, R"({"accepted": true, "reasoning": "It was news."})"}});
  cover("text: 'casino'");  // the first block: 30 s
  double start = clock->monotonic();
  bool posted = false;
  clock->on_sleep = [&] {
    if (posted || clock->monotonic() - start < 10) return;
    posted = true;
    auto open = host.open();
    ASSERT_FALSE(open.empty());
    host.post(open.begin()->first, R"({"type": "challenge", "argument": "this was a news site"})");
    host.drain();
    monitor->server.await_background();
  };
  double length = cover("text: 'casino'");  // would be 60 s
  clock->on_sleep = nullptr;
  EXPECT_LE(length, 10 + 3 + 0.25);
  EXPECT_EQ(logs.count("Challenge accepted — ending this block."), 1);
  EXPECT_EQ(monitor->covers().ladder("block").size(), 1u);
  bool told_page = false;
  for (const auto& [window, js] : host.scripts()) {
    told_page |= js.find("window.challengeResult(true, \"It was news. The rule has been "
                         "narrowed and this block is ending.\")") != std::string::npos;
  }
  EXPECT_TRUE(told_page);
  // The appeal carried the cover's context.
  Json appeal = service.requests("/challenges").back().json();
  EXPECT_EQ(appeal["argument"], "this was a news site");
}

TEST_F(CooldownTest, RejectedOrUnreachableAppealChangesNothing) {
  struct Case {
    testing::ScriptedService::Answer answer;
    std::string page_call;
  } cases[] = {
      {{200, R"({"accepted": false, "reasoning": "Still gambling.", "note": "Try later."})"},
       R"(window.challengeResult(false, "Still gambling. Try later."))"},
      {{429, "{}"}, R"(window.challengeResult(false, "Rejected."))"},
      {{500, "{}"}, R"(window.challengeResult(false, "Could not reach Orbitkeeper to review this."))"},
  };
  for (const auto& c : cases) {
    make();
    host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"}});
    service.script("/challenges", {c.answer});
    double start = clock->monotonic();
    bool posted = false;
    clock->on_sleep = [&] {
      if (posted || clock->monotonic() - start < 5) return;
      posted = true;
      host.post(host.open().begin()->first, R"({"type": "challenge", "argument": "please"})");
      host.drain();
      monitor->server.await_background();
    };
    EXPECT_DOUBLE_EQ(cover("text: 'casino'"), 30) << c.page_call;
    clock->on_sleep = nullptr;
    bool told = false;
    for (const auto& [window, js] : host.scripts()) told |= js.find(c.page_call) != std::string::npos;
    EXPECT_TRUE(told) << c.page_call;
    EXPECT_EQ(monitor->covers().ladder("block").size(), 1u);
  }
  EXPECT_EQ(logs.count("Challenge accepted — ending this block."), 0);
}

// A verdict belongs to the cover it was asked for: one that comes back after
// that cover ended neither shortens the next cover nor takes its ladder entry.
TEST_F(CooldownTest, LateVerdictLeavesTheNextCoverAlone) {
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"}});
  service.script("/challenges", {{200, R"({"accepted": true, "reasoning": "Fine."})"}});
  service.hold("/challenges");
  bool posted = false;
  clock->on_sleep = [&] {
    if (posted) return;
    posted = true;
    host.post(host.open().begin()->first, R"({"type": "challenge", "argument": "please"})");
    host.drain();
    ASSERT_TRUE(service.wait_for_requests("/challenges", 1));
  };
  EXPECT_DOUBLE_EQ(cover("text: 'casino'"), 30);  // over before the verdict comes back
  bool answered = false;
  clock->on_sleep = [&] {
    if (answered) return;
    answered = true;
    service.release("/challenges");
    monitor->server.await_background();  // the verdict arrives during the second cover
  };
  EXPECT_DOUBLE_EQ(cover("text: 'casino'"), 60);
  clock->on_sleep = nullptr;
  EXPECT_EQ(monitor->covers().ladder("block").size(), 2u);
  EXPECT_EQ(logs.count("Appeal verdict came after its block ended — nothing changed."), 1);
  EXPECT_EQ(logs.count("Challenge accepted — ending this block."), 0);
  for (const auto& [window, js] : host.scripts()) {
    EXPECT_EQ(js.find("challengeResult"), std::string::npos) << js;
  }
}

// A page message still in the host's queue when its cover ends must not
// start an appeal against the cover that is up when it is delivered.
TEST_F(CooldownTest, AppealFromAnEndedCoversPageIsDropped) {
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"}});
  service.script("/challenges", {{200, R"({"accepted": true, "reasoning": "Fine."})"}});
  bool posted = false;
  clock->on_sleep = [&] {
    if (posted) return;
    posted = true;
    host.hold_delivery();
    host.post(host.open().begin()->first, R"({"type": "challenge", "argument": "late"})");
  };
  cover("text: 'casino'");
  bool delivered = false;
  clock->on_sleep = [&] {
    if (delivered) return;
    delivered = true;
    host.drain();  // the first cover's message reaches the handler now
  };
  EXPECT_DOUBLE_EQ(cover("text: 'casino'"), 60);
  clock->on_sleep = nullptr;
  EXPECT_EQ(requests("/challenges"), 0u);
  EXPECT_EQ(monitor->covers().ladder("block").size(), 2u);
}

// The service hears of a block before it hears the block cleared: the clear
// is sent only once the report has been answered, however slow that is.
TEST_F(CooldownTest, ReportReachesTheServiceBeforeTheClear) {
  make();
  service.hold("/devices/blocking");
  cover("text: 'casino'");
  ASSERT_TRUE(service.wait_for_requests("/devices/blocking", 1));
  // While the report waits for its answer the clear stays with the agent. (A
  // clear sent beside the report would arrive well within this time.)
  using namespace std::chrono_literals;
  EXPECT_FALSE(service.wait_for_requests("/devices/blocking", 2, 300ms));
  service.release("/devices/blocking");
  ASSERT_EQ(requests("/devices/blocking"), 2u);
  auto sent = service.requests("/devices/blocking");
  EXPECT_EQ(sent[0].json()["reason"], "text: 'casino'");
  EXPECT_EQ(sent[1].json()["clear"], true);
  EXPECT_GT(sent[1].answered_before, sent[0].answered_before);
}

// A length that is not a finite number of seconds, zero or more, is refused:
// NaN or infinity would raise a cover that never ends.
TEST_F(CooldownTest, UnusableLengthsAreRefused) {
  struct Case {
    const char* name;
    Json overrides;
    std::optional<double> given;
    const char* line;
    double length;
  } cases[] = {
      {"given NaN", Json::object(), std::nan(""), "cover length refused (given nan)", 30},
      {"given infinity", Json::object(), INFINITY, "cover length refused (given inf)", 30},
      {"given negative", Json::object(), -5.0, "cover length refused (given -5)", 30},
      {"configured negative", {{"cooldown_first_seconds", -1}}, std::nullopt,
       "cover length refused (cooldown_first_seconds -1)", 30},
  };
  for (const auto& c : cases) {
    logs.clear();
    make(c.overrides);
    EXPECT_DOUBLE_EQ(cover("text: 'x'", "block", c.given), c.length) << c.name;
    EXPECT_EQ(logs.count(c.line), 1) << c.name;
    ASSERT_EQ(requests("/devices/blocking") % 2, 0u) << c.name;
    EXPECT_EQ(service.requests("/devices/blocking").rbegin()[1].json()["seconds"], c.length)
        << c.name;
  }
}

TEST_F(CooldownTest, FastForwardOnlyInDevModeAndOnlyWhileCovered) {
  // Sent during the cover's first wait; answers the cover's length and how
  // far into it the messages came.
  auto cover_with = [&](std::vector<std::string> messages) {
    std::optional<double> sent_after;
    double start = clock->monotonic();
    clock->on_sleep = [&] {
      if (sent_after) return;
      sent_after = clock->monotonic() - start;
      for (const std::string& body : messages) monitor->overlay_message(body);
    };
    double length = cover("text: 'x'", "block", 50.0);
    clock->on_sleep = nullptr;
    return std::make_pair(length, sent_after.value_or(-1));
  };
  for (bool dev : {false, true}) {
    make({{"dev_mode", dev}});
    auto [length, sent_after] = cover_with({"ff"});
    EXPECT_DOUBLE_EQ(length, dev ? sent_after + DEV_FAST_FORWARD_SECONDS : 50) << dev;
  }
  // Inside a JSON map the same text is just an unknown message.
  make({{"dev_mode", true}});
  EXPECT_DOUBLE_EQ(cover_with({R"({"type": "ff"})", "not json", "[1, 2]"}).first, 50);

  // With nothing on screen a pending break keeps its length.
  monitor->note_mission(decode_reply_news(*parse_json(R"({"break": {"secondsRemaining": 600}})")));
  monitor->overlay_message("ff");
  EXPECT_DOUBLE_EQ(monitor->covers().break_deadline() - clock->monotonic(), 600);
}

}  // namespace
}  // namespace orbitkeeper
