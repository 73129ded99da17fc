// The tray against a scripted service: the refresh, the gate on Quit and Log
// Out, the stall restart, and the actions behind the menu.

#include "agent/tray/tray_app.h"
#include "agent/tray/tray_start.h"

#include <deque>

#include <gtest/gtest.h>

#include "agent/location/place_finder.h"
#include "common/paths.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_dialog_host.h"
#include "tests/fakes/fake_tray_icon.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_service.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper::testing {
namespace {

using Answer = ScriptedService::Answer;

// Each test starts logged in with token "tok". The marker's folder exists but the marker does not,
// so the install counts as unmanaged until a test writes it. The five endpoints a refresh reads
// answer successfully unless a test re-scripts them.
class TrayAppTest : public TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    ensure_state_dir();
    std::filesystem::create_directories(managed_marker_path().parent_path());
    write_text_file(session_path(), R"({"token": "tok", "email": "me@example.test"})");
    // The default gate is inactive, so Quit is allowed unless a test says otherwise.
    service_.script("/gate", {{200, R"({"active": false, "mission": null})"}});
    service_.script("/logs/meter", {{200, R"({"count": 1, "threshold": 5, "windowSeconds": 600})"}});
    service_.script("/time-limits", {{200, R"({"limits": []})"}});
    service_.script("/moderator/status", {{200, R"({"isModerator": false})"}});
    service_.script("/rules", {{200, R"({"rules": []})"}});
  }

  // `server_url` is filled in only when the caller gave none. The ports record side effects
  // instead of performing them. Opened URLs are listed, restarts are counted and report success,
  // exit codes are recorded so the test keeps running, and queued actions wait in `actions_`.
  std::unique_ptr<TrayApp> make_tray(Settings cfg = {}) {
    if (!cfg.count("server_url")) cfg["server_url"] = service_.base_url() + "/";
    TrayPorts ports;
    ports.log = log_.writer();
    ports.clock = clock_;
    ports.make_icon = make_icon_;
    ports.dialogs = dialogs_;
    ports.open_url = [this](const std::string& url) -> std::optional<std::string> {
      opened_.push_back(url);
      return std::nullopt;
    };
    ports.restart_agent = [this] {
      ++restarts_;
      return true;
    };
    ports.exit_process = [this](int code) { exits_.push_back(code); };
    ports.run_action = [this](std::function<void()> action) { actions_.push_back(std::move(action)); };
    ports.image_folder = state() / "tray";
    return std::make_unique<TrayApp>(cfg, std::move(ports));
  }
  void run_actions() {
    while (!actions_.empty()) {
      auto action = std::move(actions_.front());
      actions_.pop_front();
      action();
    }
  }
  // Only "info" dialogs are kept, each formatted "title / message", which is the form the
  // expectations compare.
  std::vector<std::string> infos() const {
    std::vector<std::string> out;
    for (const auto& shown : dialogs_->shown())
      if (shown.kind == "info") out.push_back(shown.title + " / " + shown.message);
    return out;
  }

  /// The icon the tray holds hands everything to the test's recorder.
  struct ForwardingIcon final : TrayIcon {
    explicit ForwardingIcon(std::shared_ptr<FakeTrayIcon> to) : to_(std::move(to)) {}
    void set_menu(std::vector<MenuItem> menu) override { to_->set_menu(std::move(menu)); }
    void set_image(TrayImage image) override { to_->set_image(image); }
    void set_title(const std::string& title) override { to_->set_title(title); }
    std::shared_ptr<FakeTrayIcon> to_;
  };

  ScriptedService service_;
  LogCapture log_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<FakeTrayIcon> icon_ = std::make_shared<FakeTrayIcon>();
  // `make_tray` copies this member at call time, so reassigning it before building a tray, as the
  // startup test does, changes the icon that tray gets.
  TrayIconFactory make_icon_ = [this](const TrayIconSpec&, std::string&) {
    return std::unique_ptr<TrayIcon>(new ForwardingIcon(icon_));
  };
  std::shared_ptr<FakeDialogHost> dialogs_ = std::make_shared<FakeDialogHost>();
  std::vector<std::string> opened_;
  std::vector<int> exits_;
  int restarts_ = 0;
  std::deque<std::function<void()>> actions_;
};

struct GateCase {
  const char* name;
  Answer gate;
  bool locked;
};

class TrayGateTest : public TrayAppTest, public ::testing::WithParamInterface<GateCase> {};

// Only an explicit `active: false`, a 401 or a 403 unlocks. A missing field, a 500 or a non-JSON
// body keeps Quit locked. A locked Quit shows LOCKED_MESSAGE and logs a refusal instead of
// exiting.
TEST_P(TrayGateTest, OnlyAnExplicitNoOr401Or403Unlocks) {
  service_.script("/gate", {GetParam().gate});
  auto tray = make_tray();
  tray->refresh_state();
  EXPECT_EQ(tray->snapshot().locked, GetParam().locked);

  tray->do_quit();
  if (GetParam().locked) {
    EXPECT_TRUE(exits_.empty());
    EXPECT_EQ(infos(), (std::vector<std::string>{std::string("Locked / ") + LOCKED_MESSAGE}));
    EXPECT_EQ(log_.count("tray: quit refused (a rule is active)"), 1);
  } else {
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_TRUE(infos().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayGateTest,
    ::testing::Values(GateCase{"Inactive", {200, R"({"active": false})"}, false},
                      GateCase{"Active", {200, R"({"active": true})"}, true},
                      GateCase{"NoActiveField", {200, R"({})"}, true},
                      GateCase{"Unauthorized", {401, R"({"error": "bad token"})"}, false},
                      GateCase{"Forbidden", {403, "{}"}, false},
                      GateCase{"ServerError", {500, "{}"}, true},
                      GateCase{"NotJson", {200, "<html>"}, true}),
    [](const auto& info) { return info.param.name; });

// A tray that cannot be built or started is a line in the log, and the agent
// goes on without it.
TEST_F(TrayAppTest, ATrayThatCannotStartIsLoggedAndLeftOut) {
  // A factory that throws yields a null tray and one log line carrying the exception text in
  // parentheses.
  std::shared_ptr<TrayApp> none = initialize_tray(
      []() -> std::shared_ptr<TrayApp> { throw std::runtime_error("no dialog thread"); },
      log_.writer());
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(log_.lines(),
            std::vector<std::string>{"tray: could not initialize (no dialog thread)"});

  log_.clear();
  // This icon factory throws. The failure surfaces when `start_tray` runs, not when the tray is
  // built, and it is logged as "tray unavailable" without an initialize failure.
  make_icon_ = [](const TrayIconSpec&, std::string&) -> std::unique_ptr<TrayIcon> {
    throw std::runtime_error("the icon facility crashed");
  };
  std::shared_ptr<TrayApp> tray =
      initialize_tray([&] { return std::shared_ptr<TrayApp>(make_tray()); }, log_.writer());
  ASSERT_NE(tray, nullptr);
  start_tray(*tray, log_.writer());
  EXPECT_EQ(log_.count("tray unavailable (the icon facility crashed)"), 1);
  EXPECT_EQ(log_.count_containing("could not initialize"), 0);
}

TEST_F(TrayAppTest, AnUnreachableServiceLocksQuitAndLogOut) {
  // Port 1 on loopback leaves the gate unanswered, so Quit and Log Out are each refused with a
  // dialog and the session file survives.
  auto tray = make_tray({{"server_url", "http://127.0.0.1:1"}});
  tray->do_quit();
  tray->do_logout();
  EXPECT_TRUE(exits_.empty());
  EXPECT_EQ(infos().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(session_path()));
}

// With the marker written and no guard file, Quit is refused even without a session, and /gate is
// never asked.
TEST_F(TrayAppTest, AManagedInstallWithAStaleGuardRefusesQuitEvenLoggedOut) {
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  std::filesystem::remove(session_path());
  auto tray = make_tray();
  tray->do_quit();
  EXPECT_TRUE(exits_.empty());
  EXPECT_EQ(infos().size(), 1u);
  EXPECT_TRUE(service_.requests("/gate").empty()) << "the guard alone decides";
}

// A guard saying no rule is active, stamped at the current wall time with a 300 s lifetime,
// permits Quit. Before exiting 0, a stand-down marker is written holding that same wall time.
TEST_F(TrayAppTest, APermittedQuitOnAManagedInstallStandsDownFirst) {
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  write_text_file(guard_path(), dump_ascii(Json{{"anyRuleActive", false}, {"updatedAt", clock_->wall()},
                                                {"ttlSeconds", 300}}));
  auto tray = make_tray();
  tray->do_quit();
  ASSERT_EQ(exits_, std::vector<int>{0});
  auto marker = parse_json_object(read_text_file(stand_down_marker_path()).value_or(""));
  ASSERT_TRUE(marker);
  EXPECT_DOUBLE_EQ((*marker)["at"].get<double>(), clock_->wall());
}

TEST_F(TrayAppTest, APermittedQuitOnAnUnmanagedInstallWritesNoMarker) {
  auto tray = make_tray();
  tray->do_quit();
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_FALSE(std::filesystem::exists(stand_down_marker_path()));
}

// A 401 gate lets Log Out proceed. The session file goes even though both notices fail with 500.
// The tamper notice still carries the old token. `value_or(true)` makes an unknown login state
// fail the check.
TEST_F(TrayAppTest, LogOutWithTheGateAt401StillLogsOutWhenTheNoticesFail) {
  service_.script("/gate", {{401, "{}"}});
  service_.script("/devices/tamper", {{500, "{}"}});
  service_.script("/auth/logout", {{500, "{}"}});
  auto tray = make_tray();
  tray->do_logout();
  EXPECT_FALSE(std::filesystem::exists(session_path()));
  ASSERT_EQ(service_.requests("/devices/tamper").size(), 1u);
  EXPECT_EQ(service_.requests("/devices/tamper")[0].json(), (Json{{"kind", "app.signed_out"}}));
  EXPECT_EQ(service_.requests("/devices/tamper")[0].headers["Authorization"], "Bearer tok");
  EXPECT_EQ(service_.requests("/auth/logout").size(), 1u);
  EXPECT_FALSE(tray->snapshot().logged_in.value_or(true));
}

// Two refreshes ask the moderator flag only once. Only the enabled one of the two time limits is
// kept. The device id header is 36 characters long.
TEST_F(TrayAppTest, RefreshReadsEveryEndpointAndAsksTheModeratorFlagOnce) {
  service_.script("/gate", {{200, R"({"active": true, "mission": {"title": "Report"}})"}});
  service_.script("/rules", {{200, R"({"rules": [
      {"id": "r1", "name": "Evenings", "enabled": true, "activeNow": true,
       "activation": {"qualifiers": [{"schedule": {}}]}}]})"}});
  service_.script("/time-limits", {{200, R"({"limits": [{"enabled": true, "ruleName": "A"},
                                                         {"enabled": false, "ruleName": "B"}]})"}});
  service_.script("/moderator/status", {{200, R"({"isModerator": true})"}});
  auto tray = make_tray();
  tray->create_icon();
  tray->refresh_state();
  tray->refresh_state();
  TraySnapshot s = tray->snapshot();
  EXPECT_TRUE(s.locked);
  EXPECT_EQ(s.mission, (Json{{"title", "Report"}}));
  EXPECT_EQ(s.meter, (Json{{"count", 1}, {"threshold", 5}, {"windowSeconds", 600}}));
  EXPECT_EQ(s.active_rules, std::vector<std::string>{"Evenings"});
  EXPECT_EQ(s.active_here, true);
  ASSERT_EQ(s.time_limits.size(), 1u);
  EXPECT_TRUE(s.admin);
  EXPECT_EQ(s.scoped_rules, (std::vector<ScopedRule>{{"r1", "Evenings"}}));
  EXPECT_EQ(service_.requests("/moderator/status").size(), 1u);
  EXPECT_EQ(service_.requests("/gate")[0].headers["X-Device-Id"].size(), 36u);
}

// Failing rules leave `active_here` unknown, and a failing meter reads null. A running mission
// then makes `active_here` true even though the rules still fail.
TEST_F(TrayAppTest, FailingRulesLeaveActiveHereUndeterminedUnlessAMissionRuns) {
  service_.script("/rules", {{500, "{}"}});
  service_.script("/logs/meter", {{500, "{}"}});
  auto tray = make_tray();
  tray->refresh_state();
  EXPECT_EQ(tray->snapshot().active_here, std::nullopt);
  EXPECT_TRUE(tray->snapshot().meter.is_null());
  service_.script("/gate", {{200, R"({"active": true, "mission": {"title": "Report"}})"}});
  tray->refresh_state();
  EXPECT_EQ(tray->snapshot().active_here, true);
}

// An identical second refresh publishes nothing, while a changed gate publishes exactly once more.
TEST_F(TrayAppTest, TheMenuIsRepublishedOnlyWhenSomethingChanged) {
  auto tray = make_tray();
  tray->create_icon();
  const size_t at_start = icon_->publications();
  tray->refresh_state();
  const size_t after_first = icon_->publications();
  EXPECT_GT(after_first, at_start);
  tray->refresh_state();
  EXPECT_EQ(icon_->publications(), after_first);
  service_.script("/gate", {{200, R"({"active": true})"}});
  tray->refresh_state();
  EXPECT_EQ(icon_->publications(), after_first + 1);
}

// The floor-stamping callback writes into `live`, which the first callback returns. After 100 s
// without progress, the tray reports stalled, shows the error image and title, and does not exit
// yet. By 121 s it has called `restart_agent` once, exited with code 1 and logged the reason.
TEST_F(TrayAppTest, AStalledLoopOnAManagedInstallRestartsTheAgent) {
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  auto tray = make_tray();
  ScanLiveness live{true, false, 0, clock_->monotonic(), std::nullopt};
  tray->attach_monitor({[&] { return live; }, [&](double at) { live.floor = at; }, nullptr, nullptr});
  tray->create_icon();
  tray->state_pass();
  EXPECT_EQ(tray->scan_health(), "healthy");
  clock_->advance(50);
  tray->state_pass();
  clock_->advance(50);
  tray->state_pass();  // 100 s silent: stalled, not yet restarted
  EXPECT_EQ(tray->scan_health(), "stalled");
  EXPECT_EQ(icon_->image(), TrayImage::kError);
  EXPECT_EQ(icon_->title(), "Orbitkeeper \u2014 monitoring stalled");
  EXPECT_TRUE(exits_.empty());
  clock_->advance(21);
  tray->state_pass();
  EXPECT_EQ(restarts_, 1);
  EXPECT_EQ(exits_, std::vector<int>{1});
  EXPECT_EQ(log_.count("tray: scan loop stalled; exiting for watchdog restart"), 1);
}

TEST_F(TrayAppTest, AGapBetweenPassesStampsTheFloorSoSleepIsNoStall) {
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  auto tray = make_tray();
  ScanLiveness live{true, false, 0, clock_->monotonic(), std::nullopt};
  tray->attach_monitor({[&] { return live; }, [&](double at) { live.floor = at; }, nullptr, nullptr});
  tray->state_pass();
  // A three-hour gap between passes restamps the floor to the current monotonic time instead of
  // counting as a stall.
  clock_->advance(3 * 3600);  // asleep
  tray->state_pass();
  EXPECT_EQ(live.floor, clock_->monotonic());
  EXPECT_EQ(restarts_, 0);
  EXPECT_TRUE(exits_.empty());
}

TEST_F(TrayAppTest, NewMissionSendsTheDescriptionAndChosenLength) {
  service_.script("/missions", {{201, "{}"}});
  // Prompt answers are keyed by field label. "30 minutes" becomes 1800 seconds, and the prompt's
  // preselected choice must be "2 hours".
  dialogs_->answer_prompt(std::map<std::string, std::string>{{"What you'll be doing", "Write the report"},
                                                             {CHOICE_LABEL, "30 minutes"}});
  auto tray = make_tray();
  tray->do_new_mission();
  ASSERT_EQ(service_.requests("/missions").size(), 1u);
  EXPECT_EQ(service_.requests("/missions")[0].json(),
            (Json{{"description", "Write the report"}, {"durationSeconds", 1800}}));
  EXPECT_EQ(dialogs_->last_prompt().choices[dialogs_->last_prompt().choice_default], "2 hours");
  EXPECT_TRUE(infos().empty());
}

TEST_F(TrayAppTest, NewMissionRefusalsAreShown) {
  auto tray = make_tray();
  // A whitespace-only description is refused before any request, which is why
  // `requests("/missions")[0]` below is the second attempt. That attempt used the unknown label
  // "x", so it asked for 7200 seconds.
  dialogs_->answer_prompt(std::map<std::string, std::string>{{"What you'll be doing", " \n "}, {CHOICE_LABEL, "x"}});
  tray->do_new_mission();
  service_.script("/missions", {{409, R"({"error": "A mission is already running."})"}});
  dialogs_->answer_prompt(std::map<std::string, std::string>{{"What you'll be doing", "Read"}, {CHOICE_LABEL, "x"}});
  tray->do_new_mission();
  EXPECT_EQ(service_.requests("/missions")[0].json()["durationSeconds"], 7200) << "an unknown label asks 2 hours";
  EXPECT_EQ(infos(), (std::vector<std::string>{"Mission Needs a Description / Say what you'll be doing.",
                                               "Could Not Start Mission / A mission is already running."}));
}

TEST_F(TrayAppTest, DisableAnnouncesWholeMinutesAndWritesTheRequest) {
  // Minutes are announced rounded up with a floor of one: 61 s gives "2", 0 s gives "1" and 900 s
  // gives "15". The request file spans exactly the delay, and `cancel_disable` removes it.
  const std::vector<std::pair<double, std::string>> cases = {{61, "2"}, {0, "1"}, {900, "15"}};
  for (const auto& [delay, minutes] : cases) {
    dialogs_->answer_confirm(true);
    auto tray = make_tray({{"server_url", service_.base_url()}, {"disable_delay_seconds", delay}});
    tray->do_disable();
    auto shown = dialogs_->shown().back();
    EXPECT_EQ(shown.title, "Disable Orbitkeeper?");
    EXPECT_EQ(shown.button, "Start Disable Timer");
    EXPECT_NE(shown.message.find("about " + minutes + " more minutes"), std::string::npos) << shown.message;
    auto request = parse_json_object(read_text_file(disable_request_path()).value_or(""));
    ASSERT_TRUE(request);
    EXPECT_DOUBLE_EQ((*request)["unlock_at"].get<double>() - (*request)["requested_at"].get<double>(), delay);
    tray->cancel_disable();
    EXPECT_FALSE(std::filesystem::exists(disable_request_path()));
  }
  // Declining the confirmation writes no request file.
  dialogs_->answer_confirm(false);
  make_tray()->do_disable();
  EXPECT_FALSE(std::filesystem::exists(disable_request_path()));
}

struct HereCase {
  const char* name;
  Answer geocode;
  Answer here;
  std::string confirm_title;
  std::string info;  // title / message of the last dialog
};

class TrayAddHereTest : public TrayAppTest, public ::testing::WithParamInterface<HereCase> {};

// The confirmation title uses the reverse-geocoded label and falls back to "Add this place?" when
// geocoding fails. The position is sent either way, and the last dialog reports the server's
// answer.
TEST_P(TrayAddHereTest, AsksThenReports) {
  auto find = [](const std::function<void(const std::string&)>&) { return LocationFix{52.5, 13.4, 20}; };
  service_.script("/rules/reverse-geocode", {GetParam().geocode});
  service_.script("/rules/r1/here", {GetParam().here});
  dialogs_->answer_confirm(true);
  auto tray = make_tray();
  tray->attach_monitor({nullptr, nullptr, find, nullptr});
  tray->do_add_here({"r1", "Evenings"});
  auto shown = dialogs_->shown();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, GetParam().confirm_title);
  EXPECT_EQ(shown[0].button, "Add");
  EXPECT_EQ(shown.back().title + " / " + shown.back().message, GetParam().info);
  auto sent = service_.requests("/rules/r1/here");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json()["lat"], 52.5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayAddHereTest,
    ::testing::Values(
        HereCase{"AddedAndSwitchedOn", {200, R"({"found": {"label": "Home"}})"},
                 {200, R"({"added": true, "enabled": true, "where": "Home"})"}, "Add Home?",
                 "Added / \u201cEvenings\u201d now also applies at Home. The rule was switched back on."},
        HereCase{"RefusedWithoutError", {500, "{}"}, {409, "{}"}, "Add this place?",
                 "Couldn't add this place / The server said no (HTTP 409)."},
        HereCase{"AlreadyThere", {200, R"({"found": {"label": "Home"}})"}, {200, R"({"added": false})"},
                 "Add Home?", "Nothing to add / \u201cEvenings\u201d already applies here."}),
    [](const auto& info) { return info.param.name; });

TEST_F(TrayAppTest, APlaceThatCannotBeFoundIsPutInWordsAndNothingIsSent) {
  auto tray = make_tray();
  // A PlaceError from the finder becomes the dialog text, and nothing is sent.
  tray->attach_monitor({nullptr, nullptr,
                        [](const std::function<void(const std::string&)>&) -> LocationFix {
                          throw PlaceError("Location is turned off.");
                        },
                        nullptr});
  tray->do_add_here({"r1", "Evenings"});
  EXPECT_EQ(infos(), std::vector<std::string>{"Couldn't add this place / Location is turned off."});
  EXPECT_TRUE(service_.requests("/rules/r1/here").empty());
}

TEST_F(TrayAppTest, WithoutAMonitorTheActionsSaySo) {
  auto tray = make_tray();
  // Without `attach_monitor`, each action explains in a dialog that the monitor is not running.
  tray->do_add_here({"r1", ""});
  tray->do_switch_mission();
  EXPECT_EQ(infos(), (std::vector<std::string>{
                         "Can't add a location / The monitor isn't running, so this PC has no position to add.",
                         "Could Not Switch Mission / The monitor isn't running, so there's nothing to switch."}));
}

TEST_F(TrayAppTest, SwitchMissionAsksTheMonitor) {
  int switched = 0;
  auto tray = make_tray();
  tray->attach_monitor({nullptr, nullptr, nullptr, [&] { ++switched; }});
  tray->do_switch_mission();
  EXPECT_EQ(switched, 1);
}

// Cancelling a pending disable runs at once on the calling thread, so the file is gone
// immediately. Quit is queued instead, and the exit is recorded only after the queued action runs.
TEST_F(TrayAppTest, MenuActionsLeaveTheIconThreadExceptCancellingADisable) {
  write_text_file(disable_request_path(), R"({"requested_at": 1, "unlock_at": 2})");
  auto tray = make_tray();
  tray->refresh_state();
  for (const auto& row : tray->build_menu()) {
    if (row.label == "Quit Orbitkeeper" || row.label == "Cancel Pending Disable") row.action();
  }
  EXPECT_FALSE(std::filesystem::exists(disable_request_path())) << "cancelled at once";
  EXPECT_TRUE(exits_.empty()) << "quit waits for its action thread";
  ASSERT_EQ(actions_.size(), 1u);
  run_actions();
  EXPECT_EQ(exits_, std::vector<int>{0});
}

}  // namespace
}  // namespace orbitkeeper::testing
