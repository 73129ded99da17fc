// The watchdog's pass against a stand-in systemctl that notes every call:
// keeping the agent's unit, the teardown's order, and the backups it
// restores deleted install files from.

#include "watchdog/watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "common/disable_delay.h"
#include "common/paths.h"
#include "os/linux/agent_unit_change.h"
#include "tests/support/fake_tools.h"
#include "tests/watchdog/watchdog_fixture.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

constexpr const char* SHOW = "show -p FragmentPath,DropInPaths,ExecStart,MainPID";

class WatchdogTest : public testing::WatchdogFixture<testing::FakeToolsTest> {
 protected:
  void SetUp() override {
    WatchdogFixture::SetUp();
    systemctl(0, 0);
    show_unit(installed_unit());
  }
  /// systemctl answers is-enabled and is-active with these codes, show with
  /// the unit set by show_unit, anything else with 0.
  void systemctl(int enabled, int active) {
    fake_tool("systemctl", "echo \"$*\" >> '" + (bin_ / "systemctl.calls").string() + "'\n" +
                               "case \"$*\" in *is-enabled*) exit " + std::to_string(enabled) +
                               ";; *is-active*) exit " + std::to_string(active) +
                               ";; *' show '*) cat '" + (bin_ / "systemctl.show").string() +
                               "';; esac\nexit 0");
  }
  /// The agent unit as the installed files define it, with no process running.
  AgentUnitDefinition installed_unit() const {
    return {(prefix() / "lib/systemd/user/orbitkeeper.service").string(), {},
            {(prefix() / "bin/orbitkeeper").string()}, ""};
  }
  /// What systemctl show tells about the unit; main_executable stands for a
  /// main process id here.
  void show_unit(const AgentUnitDefinition& unit) {
    std::string drop_ins, commands;
    for (const auto& path : unit.drop_ins) drop_ins += (drop_ins.empty() ? "" : " ") + path;
    for (const auto& path : unit.programs) {
      commands += "{ path=" + path + " ; argv[]=" + path + " ; ignore_errors=no ; start_time=[n/a] ; "
                  "stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }";
    }
    write_text_file(bin_ / "systemctl.show",
                    "FragmentPath=" + unit.unit_file + "\nDropInPaths=" + drop_ins + "\nExecStart=" +
                        commands + "\nMainPID=" +
                        (unit.main_executable.empty() ? "0" : unit.main_executable) + "\n");
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::string text = read_text_file(bin_ / "systemctl.calls").value_or("");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  void forget_calls() { fs::remove(bin_ / "systemctl.calls"); }
  std::string user_flag() const { return "--machine=" + current_user() + "@"; }
  static std::string current_user() {
    Watchdog probe("http://127.0.0.1:1", std::make_shared<testing::FakeClock>(), {});
    probe.find_console_user();
    return probe.user().value_or("?");
  }
  std::string unit_call(const std::string& verb) const {
    return "--user " + user_flag() + " " + verb + " orbitkeeper.service";
  }
};

TEST_F(WatchdogTest, KeepsTheAgentUnitAndReportsALossOnce) {
  write_text_file(session_path(), R"({"token": "t"})");
  // The repair lifts the user's own mask and enables the unit globally, the
  // one scope of a managed install: never in the user's scope, where the
  // enablement would outlive a teardown.
  const std::vector<std::string> repair = {unit_call("unmask"), "--global enable orbitkeeper.service",
                                           unit_call("start")};
  struct Case {
    const char* name;
    int enabled, active;
    bool repaired;
    long restart_lines;
  } cases[] = {
      {"running", 0, 0, false, 0},
      {"stopped", 0, 3, true, 1},
      {"masked or disabled", 1, 3, true, 0},
  };
  for (const auto& c : cases) {
    systemctl(c.enabled, c.active);
    auto watchdog = make();
    for (int pass = 0; pass < 2; ++pass) {
      forget_calls();
      watchdog->ensure_agent();
      std::vector<std::string> expected = {unit_call("is-enabled")};
      if (c.enabled == 0) expected.push_back(unit_call("is-active"));
      if (c.enabled == 0) expected.push_back(unit_call(SHOW));
      if (c.repaired) expected.insert(expected.end(), repair.begin(), repair.end());
      EXPECT_EQ(calls(), expected) << c.name << " pass " << pass;
    }
    // The loss is reported once, on the first pass; the restart line comes every pass.
    const long reports = c.repaired ? 1 : 0;
    EXPECT_EQ(logs.count_containing("tamper report failed (app.removed)"), reports) << c.name;
    EXPECT_EQ(logs.count("Orbitkeeper registered but not running — restarting"), 2 * c.restart_lines)
        << c.name;
    logs.clear();
  }
}

TEST_F(WatchdogTest, StandDownHoldsOnlyWhileTheGuardSaysNothingIsActive) {
  systemctl(0, 3);
  write_text_file(stand_down_marker_path(), R"({"at": 1})");
  fs::create_directories(system_state());
  struct Case {
    const char* guard;  ///< nullptr: no guard file
    bool restarted;
  } cases[] = {
      {R"({"anyRuleActive": false})", false},
      {R"({"anyRuleActive": true})", true},
      {nullptr, true},
      {"not json", true},
  };
  for (const auto& c : cases) {
    fs::remove(guard_path());
    if (c.guard != nullptr) write_text_file(guard_path(), c.guard);
    forget_calls();
    make()->ensure_agent();
    const auto made = calls();
    EXPECT_EQ(std::find(made.begin(), made.end(), unit_call("start")) != made.end(), c.restarted)
        << (c.guard != nullptr ? c.guard : "no guard");
  }
}

TEST_F(WatchdogTest, AStandDownMarkerCountsOnlyAsTheUsersOwnFile) {
  systemctl(0, 3);
  fs::create_directories(system_state());
  write_text_file(guard_path(), R"({"anyRuleActive": false})");
  const fs::path elsewhere = root_ / "stood_down.marker";
  write_text_file(elsewhere, R"({"at": 1})");
  for (bool link : {false, true}) {
    fs::remove(stand_down_marker_path());
    if (link) {
      fs::create_symlink(elsewhere, stand_down_marker_path());
    } else {
      write_text_file(stand_down_marker_path(), R"({"at": 1})");
    }
    forget_calls();
    make()->ensure_agent();
    const auto made = calls();
    EXPECT_EQ(std::find(made.begin(), made.end(), unit_call("start")) != made.end(), link)
        << (link ? "a link to a marker" : "the user's own marker");
  }
}

TEST_F(WatchdogTest, DueDisableTearsEverythingDownInOrder) {
  fs::create_directories(system_state() / "restore" / "payload");
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  write_text_file(guard_path(), R"({"anyRuleActive": true})");
  write_text_file(hosts_, "127.0.0.1 localhost\n# BEGIN ORBITKEEPER DOMAINS\n0.0.0.0 a.example\n"
                          ":: a.example\n# END ORBITKEEPER DOMAINS\n");
  write_text_file(disable_request_path(),
                  R"({"requested_at": 1, "unlock_at": )" + std::to_string(clock->wall() + 5) + "}");
  auto watchdog = make();
  EXPECT_TRUE(watchdog->pass());  // not due yet: an ordinary pass
  EXPECT_TRUE(fs::exists(managed_marker_path()));
  clock->advance(DEFAULT_DISABLE_DELAY_SECONDS);  // the watchdog's own wait, beyond unlock_at
  forget_calls();
  logs.clear();
  EXPECT_FALSE(watchdog->pass());
  // The agent's enablement goes in both scopes, the user's own (an older
  // watchdog's repair or an enable made while unmanaged) and the global one.
  // The watchdog's unit is stopped too, since it restarts on any exit.
  EXPECT_EQ(calls(), (std::vector<std::string>{unit_call("stop"), unit_call("disable"),
                                               "--global disable orbitkeeper.service",
                                               "disable --now --no-block orbitkeeper-watchdog.service"}));
  EXPECT_EQ(read_text_file(hosts_), "127.0.0.1 localhost\n");
  for (const auto& gone : {managed_marker_path(), guard_path(), system_state() / "restore",
                           disable_seen_path(), disable_request_path()}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  const auto lines = logs.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Teardown complete. Exiting.");
  EXPECT_EQ(logs.count("removed " + managed_marker_path().string()), 1);
}

TEST_F(WatchdogTest, GuardPollWaitsOnTheMonotonicClock) {
  struct Case {
    const char* name;
    double wall_step;  ///< the wall clock set on or back by itself
    double elapsed;    ///< then real time passing
    bool polled;
  } cases[] = {
      {"a minute later", 0, 60, true},
      {"within the minute", 0, 59, false},
      {"wall clock set back an hour", -3600, 60, true},
      {"wall clock set on an hour", 3600, 10, false},
  };
  for (const auto& c : cases) {
    auto watchdog = make();
    ASSERT_TRUE(watchdog->pass());  // the first pass polls
    ASSERT_TRUE(fs::exists(guard_path())) << c.name;
    fs::remove(guard_path());
    clock->jump_wall(c.wall_step);
    clock->advance(c.elapsed);
    ASSERT_TRUE(watchdog->pass());
    EXPECT_EQ(fs::exists(guard_path()), c.polled) << c.name;
  }
}

TEST_F(WatchdogTest, UndoesAChangedAgentUnitAndReportsItOnce) {
  write_text_file(session_path(), R"({"token": "t"})");
  // A main process that is not the agent: this test program.
  AgentUnitDefinition unit = installed_unit();
  unit.main_executable = std::to_string(getpid());
  show_unit(unit);
  auto watchdog = make();
  for (int pass = 0; pass < 2; ++pass) {
    forget_calls();
    watchdog->ensure_agent();
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           unit_call("is-enabled"), unit_call("is-active"), unit_call(SHOW),
                           unit_call("revert"), "--user " + user_flag() + " daemon-reload",
                           unit_call("restart")}))
        << "pass " << pass;
  }
  EXPECT_EQ(logs.count_containing("was changed (running " + fs::read_symlink("/proc/self/exe").string()),
            2);
  EXPECT_EQ(logs.count_containing("tamper report failed (app.removed)"), 1);

  // Once the unit is as installed again, a later change is a new loss.
  show_unit(installed_unit());
  watchdog->ensure_agent();
  show_unit(unit);
  watchdog->ensure_agent();
  EXPECT_EQ(logs.count_containing("tamper report failed (app.removed)"), 2);

  // A manager that tells nothing about the unit is no evidence of a change.
  write_text_file(bin_ / "systemctl.show", "");
  forget_calls();
  watchdog->ensure_agent();
  const auto made = calls();
  EXPECT_EQ(std::find(made.begin(), made.end(), unit_call("revert")), made.end());
}

TEST_F(WatchdogTest, RestoresDeletedInstallFilesFromItsBackup) {
  const fs::path prefix = root_ / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "orbitkeeper" / "fonts");
  write_text_file(prefix / "bin" / "orbitkeeper", "agent v1");
  write_text_file(prefix / "share" / "orbitkeeper" / "fonts" / "a.otf", "font");
  write_text_file(prefix / "bin" / "unrelated", "not ours");
  auto watchdog = make();
  watchdog->refresh_backups();
  EXPECT_FALSE(fs::exists(system_state() / "restore" / "payload" / "bin" / "unrelated"));

  fs::remove(prefix / "bin" / "orbitkeeper");
  fs::remove_all(prefix / "share" / "orbitkeeper");
  fs::remove(prefix / "bin" / "unrelated");
  forget_calls();
  EXPECT_TRUE(watchdog->restore_payload());
  // The managers read the unit files again, in case a unit file was among them.
  EXPECT_EQ(calls(), (std::vector<std::string>{"daemon-reload",
                                               "--user " + user_flag() + " daemon-reload"}));
  EXPECT_EQ(read_text_file(prefix / "bin" / "orbitkeeper"), "agent v1");
  EXPECT_EQ(read_text_file(prefix / "share" / "orbitkeeper" / "fonts" / "a.otf"), "font");
  EXPECT_FALSE(fs::exists(prefix / "bin" / "unrelated"));
  EXPECT_EQ(logs.count("restored " + (prefix / "bin" / "orbitkeeper").string()), 1);
  EXPECT_FALSE(watchdog->restore_payload());  // nothing missing any more

  // An upgrade (a newer file) is picked up by the next backup.
  write_text_file(prefix / "bin" / "orbitkeeper", "agent v2");
  fs::last_write_time(prefix / "bin" / "orbitkeeper",
                      fs::last_write_time(prefix / "bin" / "orbitkeeper") + std::chrono::seconds(5));
  watchdog->refresh_backups();
  EXPECT_EQ(read_text_file(system_state() / "restore" / "payload" / "bin" / "orbitkeeper"), "agent v2");
}

}  // namespace
}  // namespace orbitkeeper
