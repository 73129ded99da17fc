#include <gtest/gtest.h>

#include <thread>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

class MonitorScanTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/blocklist",
                   {{200, R"({"keywords": [{"keyword": "casino", "rule": "Gambling"}]})"}});
  }
  /// One scan, then the time a following pass would start.
  void scan() {
    monitor->scan_once();
    monitor->server.await_background();
  }
  Json last_classify() { return service.requests("/classify").back().json(); }
};

TEST_F(MonitorScanTest, LostCaptureIsReportedOncePerLoss) {
  make();
  screen->grab = {};
  scan();
  scan();
  EXPECT_EQ(logs.count("Screen capture returned nothing."), 2);
  ASSERT_EQ(requests("/devices/tamper"), 1u);
  EXPECT_EQ(service.requests("/devices/tamper")[0].json()["kind"], "capture.unavailable");
  screen->grab.status = ScreenGrab::Outcome::ok;
  screen->grab.displays = {{0, 0, testing::pattern_image(64, 48, 2)}};
  scan();
  EXPECT_EQ(logs.count("Screen capture working again."), 1);
  EXPECT_FALSE(monitor->capture_lost);
}

TEST_F(MonitorScanTest, StillScreenReportsInsteadOfJudgingUntilTheRecheck) {
  make();
  show_text("quarterly report");
  scan();
  EXPECT_EQ(requests("/classify"), 1u);
  clock->advance(10);
  scan();
  clock->advance(10);
  scan();  // 10 s after the still report: throttled
  EXPECT_EQ(requests("/classify"), 1u);
  ASSERT_EQ(requests("/logs"), 1u);
  Json still = service.requests("/logs")[0].json();
  EXPECT_EQ(still["still"], true);
  EXPECT_EQ(still["app"], "editor");
  clock->advance(40);  // 60 s after the full scan: scanned fully again
  scan();
  EXPECT_EQ(requests("/classify"), 2u);
  front->front.title = "other.txt";  // same picture, another window: full scan
  clock->advance(1);
  scan();
  EXPECT_EQ(requests("/classify"), 3u);
}

// Nothing is judged while the service says judging is off, so the frame seen
// before it stopped says nothing about the screen now: the first scan after
// it is switched back on reads in full, even from a reply a mission worker folds.
TEST_F(MonitorScanTest, JudgingSwitchedBackOnReadsTheSameScreenInFull) {
  make();
  show_text("quarterly report");
  scan();
  clock->advance(10);
  scan();  // the same picture: a still frame
  EXPECT_EQ(requests("/classify"), 1u);
  monitor->note_mission(decode_reply_news(Json{{"judgingNeeded", false}}));
  clock->advance(10);
  scan();
  std::thread worker(
      [&] { monitor->note_mission(decode_reply_news(Json{{"judgingNeeded", true}})); });
  worker.join();
  clock->advance(10);
  scan();
  EXPECT_EQ(requests("/classify"), 2u);
}

TEST_F(MonitorScanTest, StillReportsPauseWhileNobodyIsThere) {
  make();
  scan();
  idle->idle_seconds = 301;
  clock->advance(30);
  scan();
  EXPECT_EQ(requests("/logs"), 0u);
  idle->idle_seconds = 2;
  clock->advance(1);
  scan();
  EXPECT_EQ(requests("/logs"), 1u);
}

TEST_F(MonitorScanTest, KeywordHitSendsTriageWithItsContext) {
  make();
  front->front = {"firefox", "Lucky casino - play now"};
  show_text("Welcome to the online casino tonight");
  service.script("/classify", {{200, R"({"status": "CLEAN", "reason": "news article"})"}});
  scan();
  EXPECT_EQ(logs.count("Word hit 'casino' (rule: Gambling) — requesting vision confirmation."),
            1);
  Json body = last_classify();
  EXPECT_EQ(body["keyword"], "casino");
  EXPECT_EQ(body["rule"], "Gambling");
  EXPECT_EQ(body["app"], "firefox");
  EXPECT_EQ(logs.count("Word hit 'casino' cleared by server (news article) — not counting it."),
            1);
  EXPECT_FALSE(monitor->blocking);
}

TEST_F(MonitorScanTest, UnconfirmedHitsNeverCover) {
  struct Case {
    const char* name;
    testing::ScriptedService::Answer triage;
    bool haiku;
    bool prev_hash_cleared;
    size_t classify_requests;
  } cases[] = {
      {"triage failed", {500, "{}"}, true, true, 1},
      {"vision asked without a permit", {200, R"({"needsVision": true})"}, true, true, 1},
      {"judging switched off", {200, R"({"status": "WORD_DETECT"})"}, false, false, 0},
  };
  for (const auto& c : cases) {
    logs.clear();
    service.script("/classify", {c.triage});
    size_t before = requests("/classify");
    make({{"enable_haiku", c.haiku}});
    show_text("casino");
    scan();
    EXPECT_EQ(requests("/classify") - before, c.classify_requests) << c.name;
    EXPECT_EQ(!monitor->prev_hash.has_value(), c.prev_hash_cleared) << c.name;
    EXPECT_EQ(requests("/devices/blocking"), 0u) << c.name;
    EXPECT_EQ(logs.count("Word hit 'casino' was not vision-confirmed — not blocking."), 1)
        << c.name;
  }
}

TEST_F(MonitorScanTest, PermitBringsVisualConfirmationAndCover) {
  make();
  show_text("casino");
  service.script("/classify",
                 {{200, R"({"status": "CLEAN", "needsVision": true, "visionPermit": "p-1"})"},
                  {200, R"({"status": "AI_DETECT", "via": "vision", "rule": "Gambling site",
                            "id": "log-7", "model": "vision-m"})"}});
  service.script("/challenges", {{200, R"({"accepted": false, "reasoning": "No."})"}});
  double start = clock->monotonic();
  bool appealed = false;
  clock->on_sleep = [&] {
    if (appealed) return;
    appealed = true;
    auto open = host.open();
    ASSERT_FALSE(open.empty());
    host.post(open.begin()->first, R"({"type": "challenge", "argument": "it was a film review"})");
    host.drain();
    monitor->server.await_background();
  };
  scan();
  clock->on_sleep = nullptr;
  auto sent = service.requests("/classify");
  ASSERT_EQ(sent.size(), 2u);
  Json visual = sent[1].json();
  EXPECT_EQ(visual["visionPermit"], "p-1");
  EXPECT_FALSE(visual["image_base64"].get<std::string>().empty());
  // The appeal sends the very frame the service judged.
  ASSERT_EQ(requests("/challenges"), 1u);
  EXPECT_EQ(service.requests("/challenges")[0].json()["image_base64"], visual["image_base64"]);
  EXPECT_EQ(logs.count("COOLDOWN triggered (visual after word: 'casino'). meter=block 1 on this "
                       "ladder in window."),
            1);
  // The first cover of a fresh window lasts 30 s, then the 30 s grace begins.
  EXPECT_DOUBLE_EQ(monitor->scan_paused_until - start, 30 + 30);
  auto blocking = service.requests("/devices/blocking");
  ASSERT_EQ(blocking.size(), 2u);  // reported and cleared
  EXPECT_FALSE(monitor->blocking);
  EXPECT_FALSE(monitor->prev_hash);
}

// Covers the service decides on a screen where no keyword matched locally:
// each goes on its own ladder (or none) and is reported with its own kind.
TEST_F(MonitorScanTest, ServiceVerdictsWithoutHit) {
  struct Case {
    const char* name;
    const char* reply;
    const char* line;
    double length;
    size_t block_ladder, mission_ladder;
    Json report;  // the fields of the block report that tell the covers apart
  } cases[] = {
      {"time limit",
       R"({"status": "TIME_LIMIT", "rule": "Video", "activity": "watching"})",
       "COOLDOWN triggered (time limit: Video). meter=None 0 on this ladder in window.", 60, 0, 0,
       {{"sourceKind", "timelimit"}, {"missionId", nullptr}, {"reason", "time limit: Video"}}},
      {"visual verdict",
       R"({"status": "AI_DETECT", "rule": "Gambling", "keyword": "slots", "id": "log-3"})",
       "COOLDOWN triggered (haiku: visual (server)). meter=block 1 on this ladder in window.", 30,
       1, 0,
       {{"sourceKind", "keyword"}, {"missionId", nullptr}, {"reason", "haiku: visual (server)"}}},
      {"mission stray",
       R"({"status": "CLEAN", "mission": {"id": "m-9", "title": "Essay", "strayed": true}})",
       "COOLDOWN triggered (mission: Essay). meter=mission 1 on this ladder in window.", 30, 0, 1,
       {{"sourceKind", "mission"}, {"missionId", "m-9"}, {"reason", "mission: Essay"}}},
  };
  for (const auto& c : cases) {
    logs.clear();
    service.script("/classify", {{200, c.reply}});
    size_t reports_before = requests("/devices/blocking");
    make();
    show_text("an ordinary page");
    double start = clock->monotonic();
    scan();
    EXPECT_EQ(logs.count(c.line), 1) << c.name;
    EXPECT_DOUBLE_EQ(monitor->scan_paused_until - start, c.length + 30) << c.name;
    EXPECT_EQ(monitor->covers().ladder("block").size(), c.block_ladder) << c.name;
    EXPECT_EQ(monitor->covers().ladder("mission").size(), c.mission_ladder) << c.name;
    auto reports = service.requests("/devices/blocking");
    ASSERT_EQ(reports.size() - reports_before, 2u) << c.name;  // reported, then cleared
    Json report = reports[reports_before].json();
    for (const auto& [key, value] : c.report.items()) EXPECT_EQ(report[key], value) << c.name << key;
    EXPECT_EQ(reports[reports_before + 1].json()["clear"], true) << c.name;
  }
}

TEST_F(MonitorScanTest, TimeLimitHeadsUpOncePerDay) {
  make();
  service.script("/classify",
                 {{200, R"({"status": "CLEAN", "limitWarning": {"rule": "Video", "minutesLeft": 1,
                                                                "thresholdSeconds": 60}})"}});
  show_text("a video site");
  scan();
  change_picture(2);
  scan();
  const auto shown = notifier->all();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Orbitkeeper");
  EXPECT_EQ(shown[0].body,
            "About a minute left on your Video budget today, then it's blocked until midnight.");
}

TEST_F(MonitorScanTest, OwnSurfaceIsNeverMatchedLocally) {
  make();
  front->front = {"orbitkeeper", "Settings"};
  show_text("casino");
  scan();
  EXPECT_EQ(logs.count_containing("Word hit"), 0);
  EXPECT_EQ(last_classify()["keyword"], nullptr);
}

}  // namespace
}  // namespace orbitkeeper
