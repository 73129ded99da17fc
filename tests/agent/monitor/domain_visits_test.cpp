// The blocked-domain check of the Monitor against a scripted service: one
// report and one cover per visit, the service's cover length, replays,
// refusals, and undelivered reports retried under the same event id.

#include <gtest/gtest.h>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

using Outcome = AddressBarReading::Outcome;

constexpr const char* BLOCKLIST =
    R"({"keywords": [], "domainRules": [{"name": "Betting", "hosts": ["casino.example"]}]})";
constexpr const char* DOMAIN_PATH = "/infractions/domain";

class DomainCheckTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/blocklist", {{200, BLOCKLIST}});
    service.script(DOMAIN_PATH, {{200, R"({"replay": false, "status": "DOMAIN_DETECT",
                                          "rule": "Betting", "id": "41", "cooldownSeconds": 45})"}});
  }

  /// The browser in front, showing this address.
  void browse(const std::string& url, const std::string& app = "chromium") {
    front->front = {app, "a tab", 4242};
    address->answer(Outcome::value, url);
  }
  void edit() { front->front = {"editor", "notes.txt", 77}; }

  /// Runs one check and answers its result and how long a cover it raised
  /// stayed up (0: none).
  std::pair<bool, double> check() {
    double paused_before = monitor->scan_paused_until;
    double start = clock->monotonic();
    bool blocked = monitor->check_domain_visit();
    double length = monitor->scan_paused_until != paused_before
                        ? monitor->scan_paused_until - start - 30  // minus the grace
                        : 0;
    return {blocked, length};
  }
  long covers() { return logs.count_containing("COOLDOWN triggered (Blocked website: "); }
  /// The event ids of the reports sent, from the first'th on.
  std::vector<std::string> event_ids(size_t first = 0) {
    std::vector<std::string> ids;
    auto sent = service.requests(DOMAIN_PATH);
    for (size_t i = first; i < sent.size(); ++i) ids.push_back(sent[i].json().value("eventId", ""));
    return ids;
  }
};

TEST_F(DomainCheckTest, ABlockedTabLeftOpenIsOneReportAndOneCover) {
  make();
  browse("https://casino.example/slots");
  auto [blocked, length] = check();
  EXPECT_TRUE(blocked);
  EXPECT_DOUBLE_EQ(length, 45);  // the service's length
  ASSERT_EQ(service.requests(DOMAIN_PATH).size(), 1u);
  Json event = service.requests(DOMAIN_PATH)[0].json();
  EXPECT_EQ(event["hostname"], "casino.example");
  EXPECT_EQ(event.size(), 3u) << event.dump();  // eventId, hostname, observedAt
  EXPECT_EQ(logs.count("COOLDOWN triggered (Blocked website: casino.example). meter=block 1 on "
                       "this ladder in window."),
            1);
  monitor->server.await_background();
  Json reported = service.requests("/devices/blocking").at(0).json();
  EXPECT_EQ(reported["seconds"], 45);
  EXPECT_EQ(reported["sourceKind"], "rule");
  EXPECT_EQ(reported["reason"], "Blocked website: casino.example");

  // Ten minutes more on the tab, reloading it now and then.
  for (int second = 0; second < 600; ++second) {
    clock->advance(1);
    if (second % 100 == 0) browse("https://casino.example/slots?page=" + std::to_string(second));
    ASSERT_TRUE(check().first) << second;
  }
  EXPECT_EQ(service.requests(DOMAIN_PATH).size(), 1u);
  EXPECT_EQ(covers(), 1);
}

TEST_F(DomainCheckTest, LeavingForAnotherSiteMakesTheNextVisitNew) {
  make();
  browse("casino.example");
  check();
  edit();  // a window without an address keeps the visit
  EXPECT_FALSE(check().first);
  browse("https://casino.example/");
  EXPECT_TRUE(check().first);
  EXPECT_EQ(service.requests(DOMAIN_PATH).size(), 1u);

  browse("https://plain.example/");
  EXPECT_FALSE(check().first);
  browse("https://CASINO.example./again");  // capitals and a trailing dot
  EXPECT_TRUE(check().first);
  browse("https://casino.example/", "firefox");
  EXPECT_TRUE(check().first);
  auto ids = event_ids();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_EQ(covers(), 3);
}

// How the service's answer to a new visit's report decides the cover.
TEST_F(DomainCheckTest, TheServiceAnswerDecidesTheCover) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    double cover;  // seconds; 0: none
    const char* log;
  } cases[] = {
      {"own length", 200,
       R"({"replay": false, "rule": "Betting", "id": "9", "cooldownSeconds": 45})", 45, nullptr},
      {"replay", 200, R"({"replay": true, "rule": "Betting", "id": "9", "cooldownSeconds": 45})", 0,
       nullptr},
      {"service count", 200,
       R"({"status": "DOMAIN_DETECT", "meter": {"count": 4}, "rule": "Betting"})", 60, nullptr},
      {"zero: the ladder", 200,
       R"({"status": "DOMAIN_DETECT", "meter": {"count": 4}, "cooldownSeconds": 0})", 30, nullptr},
      {"bad request", 400, R"({"error": "x"})", 0, "Domain attempt not accepted: HTTP 400"},
      {"signed out", 401, R"({"error": "x"})", 0, "Domain attempt not accepted: HTTP 401"},
      {"forbidden", 403, R"({"error": "x"})", 0, "Domain attempt not accepted: HTTP 403"},
      {"not blocked there", 409, R"({"error": "x"})", 0, "Domain attempt not accepted: HTTP 409"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(domain_visit_path());
    service.script(DOMAIN_PATH, {{c.status, c.body}});
    logs.clear();
    make();
    browse("https://casino.example/");
    auto [blocked, length] = check();
    EXPECT_TRUE(blocked);
    EXPECT_DOUBLE_EQ(length, c.cover);
    if (c.log) {
      EXPECT_EQ(logs.count(c.log), 1);
    }
    // The visit is closed either way: the tab left open sends nothing more.
    size_t sent = service.requests(DOMAIN_PATH).size();
    clock->advance(1);
    EXPECT_TRUE(check().first);
    EXPECT_EQ(service.requests(DOMAIN_PATH).size(), sent);
  }
}

// The cover names the reply's rule and keeps its log id and the host for an
// appeal; it keeps no frame.
TEST_F(DomainCheckTest, TheCoverCarriesTheReplysRuleLogIdAndHost) {
  make();
  host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"}});
  service.script("/challenges", {{200, R"({"accepted": false, "reasoning": "No."})"}});
  std::optional<std::string> page;
  clock->on_sleep = [&] {
    if (page || host.open().empty()) return;
    page = host.open().begin()->second.html;
    host.post(host.open().begin()->first,
              R"({"type": "challenge", "argument": "it was a news article"})");
    host.drain();
    monitor->server.await_background();
  };
  browse("https://casino.example/");
  check();
  clock->on_sleep = nullptr;
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("Betting"), std::string::npos);
  ASSERT_EQ(service.requests("/challenges").size(), 1u);
  Json appeal = service.requests("/challenges")[0].json();
  EXPECT_EQ(appeal["rule"], "Betting");
  EXPECT_EQ(appeal["logId"], "41");
  EXPECT_EQ(appeal["activity"], "casino.example");
  EXPECT_EQ(appeal["keyword"], nullptr);
  EXPECT_EQ(appeal["image_base64"], nullptr);
}

// The service unreachable: one 30 s cover, the same event sent on every later
// check, and no second cover when it finally lands, with or without replay.
TEST_F(DomainCheckTest, AnUndeliveredReportIsRetriedUnderItsEventIdAndCoveredOnce) {
  for (const char* landed : {R"({"replay": false, "rule": "Betting", "cooldownSeconds": 45})",
                             R"({"replay": true, "rule": "Betting"})"}) {
    SCOPED_TRACE(landed);
    std::filesystem::remove(domain_visit_path());
    logs.clear();
    size_t earlier = service.requests(DOMAIN_PATH).size();
    service.script(DOMAIN_PATH, {{503, R"({"error": "down"})"}, {200, "not json"}, {200, landed}});
    make();
    browse("https://casino.example/");
    auto [blocked, length] = check();
    EXPECT_TRUE(blocked);
    EXPECT_DOUBLE_EQ(length, 30);
    EXPECT_EQ(logs.count("Domain attempt pending: HTTP 503"), 1);
    EXPECT_EQ(logs.count("COOLDOWN triggered (Blocked website: casino.example). meter=block 1 on "
                         "this ladder in window."),
              1);
    clock->advance(1);
    EXPECT_EQ(check(), std::make_pair(true, 0.0));  // the unreadable reply: still pending
    clock->advance(1);
    EXPECT_EQ(check(), std::make_pair(true, 0.0));  // lands
    clock->advance(1);
    EXPECT_EQ(check(), std::make_pair(true, 0.0));  // delivered: nothing more
    auto ids = event_ids(earlier);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
    EXPECT_EQ(covers(), 1);
  }
}

TEST_F(DomainCheckTest, ARestartResumesTheVisit) {
  service.script(DOMAIN_PATH, {{503, R"({"error": "down"})"}});
  make();
  browse("https://casino.example/");
  check();
  service.script(DOMAIN_PATH, {{200, R"({"replay": false, "cooldownSeconds": 45})"}});
  make();  // a new agent on the same state folder
  browse("https://casino.example/");
  EXPECT_EQ(check(), std::make_pair(true, 0.0));  // covered already before the restart
  make();
  browse("https://casino.example/");
  EXPECT_EQ(check(), std::make_pair(true, 0.0));
  auto ids = event_ids();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(covers(), 1);
}

TEST_F(DomainCheckTest, NothingHappensWithoutFreshRulesASessionOrAnOpenScreen) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"logged out", [&] { log_out(); }},
      {"screen locked", [&] { lock->signals.screen_saver_on = true; }},
      {"rules never fetched",
       [&] {
         service.script("/blocklist", {{503, "{}"}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_in();
    service.script("/blocklist", {{200, BLOCKLIST}});
    make();
    c.arrange();
    browse("https://casino.example/");
    EXPECT_FALSE(check().first);
    EXPECT_EQ(service.requests(DOMAIN_PATH).size(), 0u);
  }
}

// The check between scans captures nothing, so it follows the last scan's
// verdict on a claimed lock: a claim alone never stops it; once a scan found
// the frame still under the claim it does, until a scan sees the screen move.
TEST_F(DomainCheckTest, AClaimedLockStopsTheCheckOnlyAfterAScanFoundTheScreenStill) {
  service.script(DOMAIN_PATH, {{200, R"({"replay": true})"}});  // no cover to move the clock
  make();
  lock->signals.lock_claimed = true;
  browse("https://casino.example/");
  EXPECT_TRUE(check().first);
  ASSERT_EQ(service.requests(DOMAIN_PATH).size(), 1u);

  edit();
  monitor->scan_once();  // no scan saw this frame yet: scanned
  monitor->scan_once();  // the same frame: the claim is believed
  ASSERT_EQ(logs.count("Screen locked/screensaver active — skipping scans."), 1);
  browse("https://casino.example/");
  EXPECT_FALSE(check().first);

  change_picture(5);
  monitor->scan_once();
  EXPECT_TRUE(check().first);
}

TEST_F(DomainCheckTest, RulesOlderThanTwoMinutesPauseTheCheck) {
  service.script(DOMAIN_PATH, {{200, R"({"replay": true})"}});  // no cover to move the clock
  make();
  edit();
  EXPECT_FALSE(check().first);  // fetches the rules
  service.script("/blocklist", {{503, "{}"}});
  browse("https://casino.example/");
  clock->advance(120);
  EXPECT_TRUE(check().first);  // exactly two minutes old: still used
  std::filesystem::remove(domain_visit_path());
  monitor->domain_visits.reset();
  clock->advance(0.5);
  EXPECT_FALSE(check().first);
  EXPECT_EQ(service.requests(DOMAIN_PATH).size(), 1u);
  service.script("/blocklist", {{200, BLOCKLIST}});
  clock->advance(60);  // the next fetch is due and lands
  EXPECT_TRUE(check().first);
  EXPECT_EQ(service.requests(DOMAIN_PATH).size(), 2u);
}

// In the loop: a blocked tab in front ends the scan before anything is
// captured or judged, and the wait between scans finds one opened meanwhile.
TEST_F(DomainCheckTest, TheLoopChecksBeforeTheScanAndBetweenScans) {
  make();
  browse("https://casino.example/");
  double reference = clock->monotonic();
  monitor->run_pass(reference);
  EXPECT_EQ(service.requests(DOMAIN_PATH).size(), 1u);
  EXPECT_EQ(service.requests("/classify").size(), 0u);

  std::filesystem::remove(domain_visit_path());
  monitor->domain_visits.reset();
  edit();
  int sleeps = 0;
  clock->on_sleep = [&] {
    if (++sleeps == 3) browse("https://casino.example/");
  };
  clock->advance(100);  // past the grace of the first cover
  monitor->run_pass(reference);
  clock->on_sleep = nullptr;
  EXPECT_EQ(service.requests(DOMAIN_PATH).size(), 2u);
  EXPECT_EQ(covers(), 2);
}

// The reply that reports the visit may announce a forced break: the break
// is served in place of the visit's cover.
TEST_F(DomainCheckTest, ABreakInTheReplyIsServedInsteadOfTheCover) {
  make();
  service.script(DOMAIN_PATH, {{200, R"({"replay": false, "status": "DOMAIN_DETECT", "rule": "Betting",
                                        "id": "41", "break": {"secondsRemaining": 120}})"}});
  browse("https://casino.example/slots");
  double start = clock->monotonic();
  EXPECT_TRUE(monitor->check_domain_visit());
  EXPECT_EQ(logs.count("Forced break: covering every screen for 120s."), 1);
  EXPECT_EQ(covers(), 0);
  EXPECT_DOUBLE_EQ(monitor->scan_paused_until - start, 120 + 30);
}

}  // namespace
}  // namespace orbitkeeper
