#include <gtest/gtest.h>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

class BreakTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/logs/meter", {{200, R"({"count": 0, "break": null})"}});
  }
  void one_display() { host.set_displays(std::vector<DisplayInfo>{{0, 0, 1920, 1080, 1.0, "HDMI-1"}}); }
  void note(const char* reply) { monitor->note_mission(decode_reply_news(*parse_json(reply))); }
  double left() const {
    double deadline = monitor->covers().break_deadline();
    return deadline == 0 ? 0 : deadline - clock->monotonic();
  }
};

TEST_F(BreakTest, RepliesSetReanchorAndClearTheDeadline) {
  make();
  struct Step {
    const char* name;
    double wait_before;
    const char* reply;
    double left;  // seconds to the deadline afterwards; 0 = no break
  } steps[] = {
      {"a break is announced", 0, R"({"break": {"secondsRemaining": 600}})", 600},
      {"silence leaves it pending", 100, R"({"ok": true})", 500},
      {"a later count re-anchors it", 50, R"({"break": {"secondsRemaining": 300.9}})", 300},
      {"null cancels it", 10, R"({"break": null})", 0},
      {"whole-number text counts", 0, R"({"break": {"secondsRemaining": "120"}})", 120},
      {"zero clears", 0, R"({"break": {"secondsRemaining": 0}})", 0},
      {"a new break", 0, R"({"break": {"secondsRemaining": 60}})", 60},
      {"negative clears", 0, R"({"break": {"secondsRemaining": -5}})", 0},
      {"another break", 0, R"({"break": {"secondsRemaining": 60}})", 60},
      {"text that is no whole number clears", 0, R"({"break": {"secondsRemaining": "ten"}})", 0},
      {"again", 0, R"({"break": {"secondsRemaining": 60}})", 60},
      {"a break that is no map clears", 0, R"({"break": "soon"})", 0},
      {"again", 0, R"({"break": {"secondsRemaining": 60}})", 60},
      {"missing seconds clear", 0, R"({"break": {"message": "Rest"}})", 0},
  };
  for (const auto& step : steps) {
    clock->advance(step.wait_before);
    note(step.reply);
    EXPECT_DOUBLE_EQ(left(), step.left) << step.name;
  }
}

TEST_F(BreakTest, MeterWarningFollowsEveryReply) {
  make();
  struct Step {
    const char* reply;
    bool warn;
  } steps[] = {
      {R"({"meter": {"warn": true}})", true},
      {R"({"status": "CLEAN"})", false},  // a reply without a meter clears it
      {R"({"meter": {"warn": true}})", true},
      {R"({"meter": {"warn": "yes"}})", false},
      {R"({"meter": {"warn": true}})", true},
      {R"({"meter": true})", false},
  };
  for (const auto& step : steps) {
    note(step.reply);
    EXPECT_EQ(monitor->covers().break_warning(), step.warn) << step.reply;
  }
}

TEST_F(BreakTest, ServedBreakCoversUntilTheDeadlineThenEmptiesTheLadders) {
  make();
  one_display();
  monitor->covers().trigger_cooldown("text: 'casino'");
  monitor->covers().trigger_cooldown("mission: Essay", "mission");
  ASSERT_EQ(monitor->covers().ladder("block").size(), 1u);
  note(R"({"break": {"secondsRemaining": 600, "message": "<b>Walk</b> now"}})");

  std::optional<std::string> page;
  bool blocking_meanwhile = false;
  clock->on_sleep = [&] {
    if (page) return;
    page = host.open().begin()->second.html;
    blocking_meanwhile = monitor->blocking;
  };
  double start = clock->monotonic();
  ASSERT_TRUE(monitor->covers().serve_break());
  clock->on_sleep = nullptr;

  EXPECT_DOUBLE_EQ(clock->monotonic() - start, 600);
  ASSERT_TRUE(page);
  EXPECT_TRUE(blocking_meanwhile);
  EXPECT_NE(page->find("({seconds: 600, message: \"\\u003cb>Walk\\u003c/b> now\""), std::string::npos)
      << "the service's heading goes to the script as a string";
  EXPECT_NE(page->find("Every device on this account is covered"), std::string::npos);
  EXPECT_EQ(page->find("chalBtn"), std::string::npos) << "a break offers no appeal";
  EXPECT_EQ(logs.count("Forced break: covering every screen for 600s."), 1);
  EXPECT_EQ(logs.count("Forced break over."), 1);
  EXPECT_TRUE(host.open().empty());
  EXPECT_FALSE(monitor->blocking);
  EXPECT_FALSE(monitor->covers().on_break());
  EXPECT_EQ(monitor->covers().break_deadline(), 0);
  EXPECT_TRUE(monitor->covers().ladder("block").empty());
  EXPECT_TRUE(monitor->covers().ladder("mission").empty());
  EXPECT_FALSE(monitor->prev_hash);
  EXPECT_DOUBLE_EQ(monitor->scan_paused_until - clock->monotonic(), 30);
  // The service runs the break: it is neither reported nor cleared as a block.
  EXPECT_EQ(requests("/devices/blocking"), 4u) << "only the two cooldowns' reports and clears";

  // With the ladders empty the next block is the short first cover again.
  clock->advance(60);
  double cover_start = clock->monotonic();
  monitor->covers().trigger_cooldown("text: 'casino'");
  EXPECT_DOUBLE_EQ(monitor->scan_paused_until - cover_start - 30, 30);
}

TEST_F(BreakTest, SleepCountsAgainstTheBreak) {
  make();
  one_display();
  // Asleep through the whole deadline: on waking there is nothing to serve.
  note(R"({"break": {"secondsRemaining": 600}})");
  clock->advance(601);
  EXPECT_FALSE(monitor->covers().serve_break());
  EXPECT_TRUE(host.open().empty());

  // Asleep for 15 minutes in the middle of a 10-minute break: the cover drops
  // within a quarter second of waking.
  note(R"({"break": {"secondsRemaining": 600}})");
  double slept_at = 0;
  clock->on_sleep = [&] {
    if (slept_at == 0) {
      clock->advance(900);
      slept_at = clock->monotonic();
    }
  };
  ASSERT_TRUE(monitor->covers().serve_break());
  clock->on_sleep = nullptr;
  EXPECT_LE(clock->monotonic() - slept_at, 0.25);
  EXPECT_DOUBLE_EQ(monitor->scan_paused_until - clock->monotonic(), 30);
}

TEST_F(BreakTest, PendingBreakTakesTheInfractionsPlace) {
  make();
  one_display();
  note(R"({"break": {"secondsRemaining": 120}})");
  monitor->covers().trigger_cooldown("text: 'casino'");
  EXPECT_EQ(logs.count("Forced break over."), 1);
  EXPECT_EQ(logs.count_containing("COOLDOWN triggered"), 0);
  EXPECT_TRUE(monitor->covers().ladder("block").empty()) << "the infraction is not counted";
  EXPECT_EQ(requests("/devices/blocking"), 0u);
}

TEST_F(BreakTest, PollIsThrottledAndFoldsTheMeterReply) {
  make();
  service.script("/logs/meter", {{200, R"({"break": {"secondsRemaining": 90}, "meter": {"warn": false}})"}});
  struct Step {
    double wait_before;
    size_t polls;
  } steps[] = {{0, 1}, {5, 1}, {3, 2}, {7.9, 2}, {0.1, 3}};
  for (const auto& step : steps) {
    clock->advance(step.wait_before);
    monitor->covers().maybe_check_break();
    EXPECT_EQ(requests("/logs/meter"), step.polls) << "after " << step.wait_before;
  }
  EXPECT_DOUBLE_EQ(left(), 90);

  // A failed poll leaves the known deadline alone.
  const double deadline = monitor->covers().break_deadline();
  service.script("/logs/meter", {{500, "{}"}});
  clock->advance(8);
  monitor->covers().maybe_check_break();
  EXPECT_EQ(requests("/logs/meter"), 4u);
  EXPECT_DOUBLE_EQ(monitor->covers().break_deadline(), deadline);
}

TEST_F(BreakTest, FastForwardEndsTheBreakInDevelopment) {
  make({{"dev_mode", true}});
  one_display();
  note(R"({"break": {"secondsRemaining": 600}})");
  bool pressed = false;
  double start = clock->monotonic();
  clock->on_sleep = [&] {
    if (pressed || clock->monotonic() - start < 10) return;
    pressed = true;
    auto open = host.open();
    ASSERT_FALSE(open.empty());
    EXPECT_NE(open.begin()->second.html.find("id=\"ff\""), std::string::npos);
    host.post(open.begin()->first, "ff");
    host.drain();
  };
  ASSERT_TRUE(monitor->covers().serve_break());
  clock->on_sleep = nullptr;
  EXPECT_LE(clock->monotonic() - start, 10 + DEV_FAST_FORWARD_SECONDS + 0.5);
  EXPECT_EQ(logs.count("Fast-forwarded the forced break to 3s."), 1);
}

}  // namespace
}  // namespace orbitkeeper
