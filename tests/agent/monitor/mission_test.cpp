#include <gtest/gtest.h>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

constexpr const char* EVERY_USE_ON =
    R"({"settings": {"everyUseMission": true}, "everyUseMissionActive": true,
        "exampleSessionMission": {"description": "Deep work on one task"}})";
constexpr const char* ESSAY = R"({"id": "m-1", "title": "Essay", "durationLabel": "1 h"})";

class MissionTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    service.script("/emotions/prompt", {{200, R"({"ask": false})"}});
    service.script("/missions", {{201, std::string(R"({"mission": )") + ESSAY + "}"}});
    service.script("/missions/session/end", {{200, R"({"ok": true})"}});
    service.script("/emotions", {{201, R"({"id": "e-1"})"}});
  }
  Monitor& every_use(bool switching_only = false) {
    make();
    host.set_displays(std::vector<DisplayInfo>{{0, 0, 1280, 720, 1.0, "eDP-1"},
                                               {1280, 0, 1280, 720, 1.0, "HDMI-1"}});
    if (!switching_only) note(EVERY_USE_ON);
    return *monitor;
  }
  void note(const std::string& reply) { monitor->note_mission(decode_reply_news(*parse_json(reply))); }
  std::string prompt_page() {
    auto open = host.open();
    return open.empty() ? "" : open.begin()->second.html;
  }
  /// Posts a message from the prompt page, as the page would, and waits for
  /// the work it starts.
  void page_says(const std::string& body) {
    auto open = host.open();
    ASSERT_FALSE(open.empty());
    host.post(open.begin()->first, body);
    host.drain();
    monitor->server.await_background();
  }
};

TEST_F(MissionTest, RepliesStartAndEndTheMission) {
  make();
  struct Step {
    const char* name;
    std::string reply;
    bool running;
    const char* line;  // logged by this step, or nullptr
  } steps[] = {
      {"a mission appears", std::string(R"({"mission": )") + ESSAY + "}", true,
       "Mission started: 'Essay' (1 h) \u2014 scanned frames are also judged against it."},
      {"a reply without the field says nothing", R"({"ok": true})", true, nullptr},
      {"the same mission again logs nothing", std::string(R"({"mission": )") + ESSAY + "}", true, nullptr},
      {"null ends it", R"({"mission": null})", false, "Mission over."},
      {"an empty map is no mission", R"({"mission": {}})", false, nullptr},
  };
  for (const auto& step : steps) {
    long before = logs.count_containing("Mission");
    note(step.reply);
    EXPECT_EQ(monitor->missions().running_mission().is_object(), step.running) << step.name;
    if (step.line) {
      EXPECT_EQ(logs.count(step.line), 1) << step.name;
    } else {
      EXPECT_EQ(logs.count_containing("Mission"), before) << step.name;
    }
  }
  EXPECT_EQ(monitor->missions().ended_mission_id(), "m-1");
  // The end offered the mission-end card, and the service refused the slot.
  EXPECT_EQ(requests("/emotions/prompt"), 1u);
  EXPECT_EQ(logs.count("mission-end check-in skipped \u2014 asked too recently."), 1);
}

TEST_F(MissionTest, NoEndCardWhileACoverIsUp) {
  make();
  note(std::string(R"({"mission": )") + ESSAY + "}");
  monitor->blocking = true;
  note(R"({"mission": null})");
  EXPECT_EQ(requests("/emotions/prompt"), 0u);
}

TEST_F(MissionTest, EveryUsePromptAsksOnceAndOwnsTheScreen) {
  every_use();
  monitor->missions().maybe_ask_session_mission();
  ASSERT_TRUE(monitor->missions().prompt_open());
  EXPECT_EQ(host.open().size(), 2u) << "one prompt window per display";
  std::string page = prompt_page();
  EXPECT_NE(page.find("What is this session for?"), std::string::npos);
  EXPECT_NE(page.find("Deep work on one task"), std::string::npos) << "the pre-fill";
  EXPECT_EQ(page.find("id=\"cancel\""), std::string::npos) << "no way out of Every Use";

  // Escape's message cannot close it, and no scan is judged meanwhile.
  page_says(R"({"type": "sessionCancel"})");
  EXPECT_TRUE(monitor->missions().prompt_open());
  show_text("casino casino");
  monitor->scan_once();
  EXPECT_EQ(requests("/classify"), 0u);
  EXPECT_EQ(screen->calls, 0);

  page_says(R"({"type": "session", "description": "Write the essay", "emotions": null,
                "emotion": "Focused", "note": "  slept well  "})");
  EXPECT_FALSE(monitor->missions().prompt_open());
  EXPECT_TRUE(host.open().empty());
  ASSERT_EQ(requests("/missions"), 1u);
  Json start = service.requests("/missions")[0].json();
  EXPECT_EQ(start["description"], "Write the essay");
  EXPECT_EQ(start["session"], true);
  EXPECT_FALSE(start.contains("title")) << "the service names the mission";
  EXPECT_EQ(monitor->missions().running_mission().value("id", ""), "m-1");
  ASSERT_EQ(requests("/emotions"), 1u);
  Json checkin = service.requests("/emotions")[0].json();
  EXPECT_EQ(checkin["moment"], "mission_start");
  EXPECT_EQ(checkin["missionId"], "m-1");
  EXPECT_EQ(checkin["emotions"], Json::array({"focused"}));
  EXPECT_EQ(checkin["note"], "slept well");

  // A mission runs: no prompt, however long after.
  clock->advance(600);
  monitor->missions().maybe_ask_session_mission();
  EXPECT_FALSE(monitor->missions().prompt_open());
}

TEST_F(MissionTest, StartWithNeitherChipsNorNoteFilesNoCheckin) {
  every_use();
  monitor->missions().maybe_ask_session_mission();
  page_says(R"({"type": "session", "description": "Tax return", "emotions": [], "note": ""})");
  EXPECT_EQ(requests("/missions"), 1u);
  EXPECT_EQ(requests("/emotions"), 0u);
}

TEST_F(MissionTest, RefusedStartClosesThePromptForTheCooldown) {
  every_use();
  service.script("/missions", {{200, std::string(R"({"mission": )") + ESSAY + "}"}});  // not 201
  monitor->missions().maybe_ask_session_mission();
  page_says(R"({"type": "session", "description": "Essay"})");
  EXPECT_FALSE(monitor->missions().prompt_open());
  EXPECT_FALSE(monitor->missions().running_mission().is_object());
  EXPECT_EQ(logs.count("session mission: could not be started"), 1);

  struct Step {
    double wait_before;
    bool asked;
  } steps[] = {{60, false}, {59, false}, {1, true}};
  for (const auto& step : steps) {
    clock->advance(step.wait_before);
    monitor->missions().maybe_ask_session_mission();
    EXPECT_EQ(monitor->missions().prompt_open(), step.asked) << "after " << step.wait_before;
  }
}

TEST_F(MissionTest, SwitchCanBeKeptOrFailsLoudly) {
  every_use(true);
  note(std::string(R"({"mission": )") + ESSAY + "}");
  monitor->missions().show_session_overlay(true);
  ASSERT_TRUE(monitor->missions().prompt_open());
  std::string page = prompt_page();
  EXPECT_NE(page.find("Switch mission"), std::string::npos);
  EXPECT_NE(page.find("Keep the mission I'm on"), std::string::npos);

  page_says(R"({"type": "sessionCancel"})");
  EXPECT_FALSE(monitor->missions().prompt_open());
  EXPECT_EQ(logs.count("session mission: switch cancelled \u2014 the running mission stands."), 1);
  EXPECT_EQ(requests("/missions/session/end"), 0u);

  // Switching ends the old mission first; when the new one is refused the
  // user is told and the agent holds no mission.
  service.script("/missions", {{500, "{}"}});
  monitor->missions().show_session_overlay(true);
  page_says(R"({"type": "session", "description": "Something else"})");
  ASSERT_EQ(requests("/missions/session/end"), 1u);
  EXPECT_EQ(service.requests("/missions/session/end")[0].json()["reason"], "switched mission");
  EXPECT_FALSE(monitor->missions().running_mission().is_object());
  auto shown = notifier->all();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Could not switch mission");
}

TEST_F(MissionTest, ContinueOfferIsCheckedAndARefusalAsksAgain) {
  every_use();
  note(R"({"resumableMission": {"title": "<i>Essay</i>", "description": "Write it"}})");
  monitor->missions().maybe_ask_session_mission();
  std::string page = prompt_page();
  EXPECT_NE(page.find("Continue: &lt;i&gt;Essay&lt;/i&gt;"), std::string::npos);
  EXPECT_NE(page.find("Start something else"), std::string::npos);

  service.script("/missions/resume", {{409, R"({"error": "gone"})"}});
  page_says(R"({"type": "sessionResume"})");
  EXPECT_EQ(requests("/missions/resume"), 1u);
  EXPECT_EQ(logs.count("session mission: could not be continued \u2014 will ask again"), 1);
  // No wait: the prompt returns at the next heartbeat, inside the prompt's pause.
  monitor->missions().maybe_ask_session_mission();
  EXPECT_TRUE(monitor->missions().prompt_open());
  EXPECT_EQ(prompt_page().find("id=\"resume\""), std::string::npos) << "the offer is gone";

  // Without an offer the agent ignores a resume, whatever the page says.
  page_says(R"({"type": "sessionResume"})");
  EXPECT_EQ(requests("/missions/resume"), 1u);
  EXPECT_TRUE(monitor->missions().prompt_open());
}

TEST_F(MissionTest, EveryUseFlagsAndScope) {
  make();
  struct Case {
    const char* name;
    const char* reply;
    bool enabled;
    const char* note;  // the scope note logged, or nullptr
  } cases[] = {
      {"off", R"({"settings": {"everyUseMission": false}})", false, nullptr},
      {"the setting alone", R"({"settings": {"everyUseMission": true}})", true, "in scope here"},
      {"the service's flag decides once given",
       R"({"settings": {"everyUseMission": true}, "everyUseMissionActive": false})", false, nullptr},
      {"in scope only elsewhere",
       R"({"everyUseMissionActive": true, "settings": {"everyUseMission": true,
           "everyUseMissionActivation": {"qualifiers": [{"wifi": {"ssids": ["office"]}}]}}})",
       false, "on, but not in scope here"},
  };
  for (const auto& c : cases) {
    note(c.reply);
    EXPECT_EQ(monitor->missions().session_missions_enabled(), c.enabled) << c.name;
    if (c.note) {
      EXPECT_EQ(logs.count(std::string("session mission: Every Use is ") + c.note + "."), 1)
          << c.name;
    }
  }
}

TEST_F(MissionTest, UnknownPlaceKeepsThePromptQuietAndAsksForAFix) {
  every_use();
  location->fix.reset();
  note(R"({"settings": {"everyUseMission": true, "everyUseMissionActivation":
           {"qualifiers": [{"location": {"lat": 52.37, "lng": 4.89}}]}}})");
  for (int i = 0; i < 3; ++i) {
    clock->advance(200);
    monitor->missions().maybe_ask_session_mission();
  }
  EXPECT_FALSE(monitor->missions().prompt_open());
  EXPECT_EQ(logs.count("session mission: Every Use is on, but the location is unknown \u2014 quiet "
                       "until a fix lands."),
            1);
  EXPECT_EQ(location->invalidations, std::vector<std::string>{"Every Use needs a current position"});
}

TEST_F(MissionTest, WithoutCoverWindowsNothingIsMarkedOpen) {
  make();
  monitor.reset();
  Settings cfg = default_settings();
  cfg["server_url"] = service.base_url();
  MonitorPorts ports{logs.writer(), clock, location, wifi, {}, {}, notifier, nullptr, "no display"};
  monitor = std::make_unique<Monitor>(cfg, std::move(ports));
  note(EVERY_USE_ON);
  monitor->missions().maybe_ask_session_mission();
  EXPECT_FALSE(monitor->missions().prompt_open());
  EXPECT_FALSE(monitor->missions().prompt_showing());
}

}  // namespace
}  // namespace orbitkeeper
