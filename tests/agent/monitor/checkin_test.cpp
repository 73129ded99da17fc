// Warnings, check-in slots, cover check-ins and the corner cards, against the
// scripted service and the fake web-view host.

#include <gtest/gtest.h>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

constexpr const char* GRANTED = R"({"ask": true})";
constexpr const char* ALLOW_ROW = "window.checkinAllowed && window.checkinAllowed(true);";

class RecordingTray final : public TrayPort {
 public:
  void flash_capture() override {}
  void set_warning_tint(bool on) override { tints.push_back(on); }
  std::vector<bool> tints;
};

class CheckinTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/emotions/prompt", {{200, GRANTED}});
    service.script("/emotions", {{201, R"({"id": "e-1"})"}});
    service.script("/warnings/event", {{200, "{}"}});
    make();
    host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"},
                                               {1280, 0, 1920, 1080, 1.0, "HDMI-1"}});
    monitor->tray = tray;
  }

  /// Raises a 60 s block cover and runs during() once, halfway, with the
  /// cover's windows up.
  void while_covered(const std::function<void()>& during,
                     const std::optional<std::string>& log_id = "log-9") {
    bool done = false;
    double start = clock->wall();
    clock->on_sleep = [&] {
      if (done || clock->wall() - start < 30) return;
      done = true;
      during();
    };
    monitor->covers().trigger_cooldown("text: 'casino'", "block", "Gambling", "casino",
                                       std::nullopt, log_id, nullptr, 60.0);
    clock->on_sleep = nullptr;
    ASSERT_TRUE(done);
  }
  /// Every open window of the given title.
  std::vector<WindowId> windows(const std::string& title) {
    std::vector<WindowId> found;
    for (const auto& [id, request] : host.open()) {
      if (request.title == title) found.push_back(id);
    }
    return found;
  }
  std::vector<WindowId> cover_windows() {
    std::vector<WindowId> found;
    for (const auto& [id, request] : host.open()) {
      if (request.title != "kp_card") found.push_back(id);
    }
    return found;
  }
  void post(WindowId window, const Json& message) {
    host.post(window, message.dump());
    host.drain();
    monitor->server.await_background();
  }
  long scripts_with(const std::string& text, WindowId window) {
    long count = 0;
    for (const auto& [id, js] : host.scripts()) count += id == window && js.find(text) != std::string::npos;
    return count;
  }
  std::vector<Json> bodies(const std::string& path, const std::string& method = "POST") {
    monitor->server.await_background();
    std::vector<Json> found;
    for (const auto& request : service.requests(path)) {
      if (request.method == method) found.push_back(request.json());
    }
    return found;
  }
  std::optional<CoverWindowRequest> card() {
    auto open = windows("kp_card");
    if (open.empty()) return std::nullopt;
    return host.request(open.front());
  }
  void warn(const Json& warning) { monitor->note_mission(decode_reply_news(Json{{"warning", warning}})); }

  std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
};

TEST_F(CheckinTest, OneClaimPerCoverAnswersEveryDisplay) {
  for (int cover = 1; cover <= 2; ++cover) {
    while_covered([&] {
      auto pages = cover_windows();
      ASSERT_EQ(pages.size(), 2u);
      for (WindowId page : pages) post(page, {{"type", "checkinAsk"}, {"surface", "cover"}});
      for (WindowId page : pages) EXPECT_GE(scripts_with(ALLOW_ROW, page), 1) << "cover " << cover;
    });
    // The claim is the cover's: the next cover asks again.
    EXPECT_EQ(service.requests("/emotions/prompt").size(), static_cast<size_t>(cover));
  }
}

TEST_F(CheckinTest, ARefusedSlotKeepsTheRowHiddenOnEveryDisplay) {
  service.script("/emotions/prompt", {{200, R"({"ask": false})"}, {503, "{}"}});
  for (int cover = 0; cover < 2; ++cover) {
    while_covered([&] {
      for (WindowId page : cover_windows()) post(page, {{"type", "checkinAsk"}});
      for (WindowId page : cover_windows()) EXPECT_EQ(scripts_with(ALLOW_ROW, page), 0);
    });
  }
  EXPECT_EQ(service.requests("/emotions/prompt").size(), 2u);
}

TEST_F(CheckinTest, CoverCheckInsCarryTheCoversMomentAndLinks) {
  while_covered([&] {
    WindowId page = cover_windows().front();
    post(page, {{"type", "emotion"}, {"emotions", {" Sad", "tired "}}});
    post(page, {{"type", "emotionNote"}, {"note", "  long day  "}});
  });
  auto created = bodies("/emotions");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["moment"], "block");
  EXPECT_EQ(created[0]["logId"], "log-9");
  EXPECT_EQ(created[0]["emotions"], Json({"sad", "tired"}));
  auto amended = bodies("/emotions/e-1", "PATCH");
  ASSERT_EQ(amended.size(), 1u);
  EXPECT_EQ(amended[0]["note"], "long day");

  // No cover: a page's late message changes nothing.
  monitor->checkins().begin_emotion(Json{"angry"});
  EXPECT_EQ(bodies("/emotions").size(), 1u);
}

TEST_F(CheckinTest, AFailedChipWriteShowsTheStoredWordsOnTheCover) {
  service.script("/emotions", {{503, "{}"}});
  while_covered([&] {
    WindowId page = cover_windows().front();
    post(page, {{"type", "emotion"}, {"emotion", "sad"}});
    EXPECT_EQ(scripts_with("window.emotionResult(false, []);", page), 1);
  });
}

TEST_F(CheckinTest, WarningTiersTintTheTrayAndRaiseOneCard) {
  warn({{"tier", "ambient"}});
  monitor->note_mission(decode_reply_news(Json{{"ok", true}}));  // no warning field: the tint stays
  warn({{"tier", "high"}, {"zoneId", 7}, {"message", "Evenings are hard"}});
  EXPECT_EQ(tray->tints, (std::vector<bool>{true, false}));
  auto shown = card();
  ASSERT_TRUE(shown);
  // Bottom-right of the first display, the plain warning card's size, not focused.
  ASSERT_TRUE(shown->placement);
  EXPECT_EQ(shown->placement->width, 460);
  EXPECT_EQ(shown->placement->height, 320);
  EXPECT_EQ(shown->placement->x, 1280 - 460 - 24);
  EXPECT_EQ(shown->placement->y, 720 - 320 - 72);
  EXPECT_FALSE(shown->placement->takes_focus);

  // The same zone's warning again, even after the card is dismissed, shows nothing.
  post(windows("kp_card").front(), {{"type", "cardDismiss"}});
  warn({{"tier", "high"}, {"zoneId", 7}});
  EXPECT_FALSE(card());
  auto events = bodies("/warnings/event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "dismissed");
  EXPECT_EQ(events[0]["zoneId"], "7");
  EXPECT_EQ(events[0]["tier"], "high");
}

TEST_F(CheckinTest, AWarningHeldBackByACoverShowsOnTheNextReplyAfterIt) {
  const Json warning = {{"tier", "high"}, {"line", "Hard stretch ahead"}};
  while_covered([&] { warn(warning); });
  EXPECT_EQ(host.made().size(), 2u);  // the two cover windows only
  warn(warning);
  EXPECT_TRUE(card());
  // Another warning does not replace the card showing.
  warn({{"tier", "high"}, {"line", "Another one"}});
  EXPECT_EQ(windows("kp_card").size(), 1u);
  EXPECT_EQ(host.made().size(), 3u);
}

TEST_F(CheckinTest, ACoverTakesTheCardDownAndItsWarningComesBackAfter) {
  const Json warning = {{"tier", "high"}, {"line", "Hard stretch ahead"}};
  warn(warning);
  ASSERT_TRUE(card());
  while_covered([&] {
    EXPECT_FALSE(card());
    warn(warning);
    EXPECT_FALSE(card());
  });
  warn(warning);
  EXPECT_TRUE(card());
}

TEST_F(CheckinTest, CardButtonsReportTheirWarningEvents) {
  struct Case {
    const char* name;
    Json warning;
    const char* message;
    std::vector<std::string> events;
    bool prompt_raised;
  } cases[] = {
      {"set a mission on a warning card", {{"tier", "high"}, {"zoneId", "z1"}}, "cardMission",
       {"action_taken"}, true},
      {"set a mission cannot come from a journal card",
       {{"tier", "high"}, {"zoneId", "z2"}, {"onMission", true}}, "cardMission", {}, false},
      {"dismiss on a journal card", {{"tier", "high"}, {"zoneId", "z3"}, {"invite", "journal"}},
       "cardDismiss", {"dismissed"}, false},
  };
  for (const Case& c : cases) {
    size_t events_before = bodies("/warnings/event").size();
    warn(c.warning);
    ASSERT_TRUE(card()) << c.name;
    post(windows("kp_card").front(), {{"type", c.message}});
    auto events = bodies("/warnings/event");
    std::vector<std::string> kinds;
    for (size_t i = events_before; i < events.size(); ++i) kinds.push_back(events[i]["kind"]);
    EXPECT_EQ(kinds, c.events) << c.name;
    EXPECT_EQ(monitor->missions().prompt_showing(), c.prompt_raised) << c.name;
    if (monitor->missions().prompt_showing()) monitor->missions().hide_session_overlay();
    monitor->cards().hide_card();
  }
}

TEST_F(CheckinTest, AJournalCardTakesFocusAndFilesEveryNoteAsItsOwnRow) {
  monitor->note_mission(decode_reply_news(*parse_json(R"({"mission": {"id": "m-4", "title": "Essay"}})")));
  warn({{"tier", "high"}, {"onMission", true}, {"offerMission", true}});
  auto shown = card();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->placement->height, 400);
  EXPECT_TRUE(shown->placement->takes_focus);
  WindowId window = windows("kp_card").front();
  post(window, {{"type", "cardNote"}, {"note", "restless"}});
  post(window, {{"type", "cardNote"}, {"note", "restless, want to scroll"}});
  auto rows = bodies("/emotions");
  ASSERT_EQ(rows.size(), 2u);
  for (const Json& row : rows) {
    EXPECT_EQ(row["moment"], "warning");
    EXPECT_EQ(row["missionId"], "m-4");
  }
  EXPECT_EQ(rows[1]["note"], "restless, want to scroll");
}

TEST_F(CheckinTest, TheMissionEndCardFilesAgainstTheEndedMission) {
  monitor->note_mission(decode_reply_news(*parse_json(R"({"mission": {"id": "m-2", "title": "Essay"}})")));
  monitor->note_mission(decode_reply_news(*parse_json(R"({"mission": null})")));
  monitor->server.await_background();
  auto shown = card();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->placement->height, 400);
  WindowId window = windows("kp_card").front();
  post(window, {{"type", "cardEmotion"}, {"emotions", {"content", "tired"}}});
  post(window, {{"type", "cardNote"}, {"note", "finished the draft"}});
  auto created = bodies("/emotions");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["moment"], "mission_end");
  EXPECT_EQ(created[0]["missionId"], "m-2");
  EXPECT_EQ(created[0]["logId"], nullptr);
  ASSERT_EQ(bodies("/emotions/e-1", "PATCH").size(), 1u);
  // Dismissing the mission-end card is no warning answer.
  post(window, {{"type", "cardDismiss"}});
  EXPECT_FALSE(card());
  EXPECT_TRUE(bodies("/warnings/event").empty());
}

TEST_F(CheckinTest, ACardClosedFromOutsideNoLongerHoldsBackTheNext) {
  warn({{"tier", "high"}, {"line", "First"}});
  ASSERT_TRUE(card());
  host.close_from_outside(windows("kp_card").front());
  host.drain();
  warn({{"tier", "high"}, {"line", "Second"}});
  EXPECT_TRUE(card());
}

TEST_F(CheckinTest, TheCheckInNudgeComesOncePerDayWithoutTheGoal) {
  const Json due = {{"checkinDue", true}};
  monitor->note_mission(decode_reply_news(due));
  monitor->note_mission(decode_reply_news(due));
  monitor->note_mission(decode_reply_news(Json{{"checkinDue", false}}));
  ASSERT_EQ(notifier->all().size(), 1u);
  EXPECT_EQ(notifier->all()[0].title, "How's your goal going?");
  EXPECT_EQ(notifier->all()[0].body, "Check in now.");
  EXPECT_EQ(notifier->all()[0].url, service.base_url() + "/app#goaltracking");
  clock->advance(86400);
  notifier->refusal = "no daemon";
  monitor->note_mission(decode_reply_news(due));
  monitor->note_mission(decode_reply_news(due));
  EXPECT_EQ(logs.count("check-in nudge not shown (continuing): no daemon"), 1);
}

TEST(FactorsText, ReadsListsMapsAndText) {
  struct Case {
    const char* name;
    Json factors;
    std::string text;
  } cases[] = {
      {"a list", Json{"late night", "", "alone"}, "late night \u00b7 alone"},
      {"a map's top list", Json{{"top", {"weekend"}}, {"score", 3}}, "weekend"},
      {"a map without top", Json{{"hour", 23}, {"place", "home"}}, "hour: 23 \u00b7 place: home"},
      {"an empty list", Json::array(), ""},
      {"text", Json("after a fight"), "after a fight"},
      {"null", Json(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(factors_text(c.factors), c.text) << c.name;
}

}  // namespace
}  // namespace orbitkeeper
