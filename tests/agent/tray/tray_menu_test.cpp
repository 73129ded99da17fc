// The menu's rows, texts and enabled states for the states the tray can be in.

#include "agent/tray/tray_menu.h"

#include <gtest/gtest.h>

namespace orbitkeeper::testing {
namespace {

/// The rows as text: "-" for a separator, "[x]" before a greyed row, "*"
/// before the default row, a submenu's rows indented after it.
std::vector<std::string> texts(const std::vector<MenuItem>& menu, const std::string& indent = "") {
  // Separators print as "-" and skip the rest of the loop body, so any children a separator row
  // might hold never show up in the output.
  std::vector<std::string> out;
  for (const auto& row : menu) {
    if (row.kind == MenuItem::Kind::kSeparator) {
      out.push_back(indent + "-");
      continue;
    }
    // The "[x]" mark goes before "*", so a greyed default row reads "[x]*Label". Each submenu
    // level adds two more spaces of indent through the recursive call below.
    out.push_back(indent + (row.enabled ? "" : "[x]") + (row.is_default ? "*" : "") + row.label);
    for (const auto& child : texts(row.children, indent + "  ")) out.push_back(child);
  }
  return out;
}

// Builds a logged-in state with a known, unlocked snapshot that is not active on this PC, so each
// test changes only the block it checks.
MenuInputs logged_in() {
  MenuInputs in;
  in.version = "1.2.3";
  in.components = {{"App", "1.2.3", ""}};
  in.logged_in = true;
  in.email = "me@example.test";
  in.device_name = "Desk";
  in.health = "healthy";
  in.snapshot.known = true;
  in.snapshot.logged_in = true;
  in.snapshot.locked = false;
  in.snapshot.active_here = false;
  // All three meter fields are needed, because the build throws when one is missing. The
  // windowSeconds of 3599 shows as "in 59 min" in the meter row.
  in.snapshot.meter = {{"count", 2}, {"threshold", 5}, {"windowSeconds", 3599}};
  return in;
}

// Log In comes first: shells open the menu on a primary click, so the
// default item is where that click lands.
TEST(TrayMenu, LoggedOutLeadsWithLogInThenTheVersionAndAnUnlockedQuit) {
  MenuInputs in;
  in.version = "1.2.3";
  // Setting components_agree to false adds the greyed out-of-sync row under the version row.
  in.components_agree = false;
  EXPECT_EQ(texts(build_menu(in, {})),
            (std::vector<std::string>{"*Log In\u2026", "-", "[x]Orbitkeeper 1.2.3",
                                      "[x]\u26a0 Components out of sync \u2014 reinstall to fix",
                                      "-", "Quit Orbitkeeper"}));
}

TEST(TrayMenu, LoggedInBeforeTheFirstRefreshIsLocked) {
  MenuInputs in = logged_in();
  // A default TraySnapshot is not known, so the menu treats it as locked. Log Out and Quit are
  // greyed with the lock reason, and the meter reads "unavailable".
  in.snapshot = TraySnapshot{};
  in.health = "starting";
  EXPECT_EQ(texts(build_menu(in, {})),
            (std::vector<std::string>{
                "[x]Orbitkeeper 1.2.3", "-", "[x]Logged in as me@example.test", "[x]This PC: Desk",
                "[x]Monitoring starting \u2014 checking protection", "[x]Cooldown meter: unavailable", "-",
                "New Mission\u2026", "-", "Open Dashboard\u2026", "[x]Log Out (locked while a session is running)",
                "Disable Orbitkeeper\u2026", "-", "[x]Quit Orbitkeeper (locked while a session is running)"}));
}

// This state turns on every optional block: the Build submenu, the active rules, the time limits,
// the add-location submenu, the session and the pending disable.
TEST(TrayMenu, EveryBlockOfALoggedInModerator) {
  MenuInputs in = logged_in();
  in.snapshot.admin = true;
  in.snapshot.active_here = true;
  in.snapshot.active_rules = {"Evenings", "Gambling"};
  // Traced expectations: the 12.7 spent minutes show as 12. A false activeNow adds a "paused ·"
  // line with the summary trimmed. An empty name shows as "?" and, with no dailyMinutes, reads 0/0
  // and counts as over. Reaching exactly 10/10 is also over. The "ALWAYS" summary gets no second
  // line.
  in.snapshot.time_limits = {
      Json::parse(R"({"ruleName": "Social", "dailyMinutes": 30, "spentMinutes": 12.7, "spentSeconds": 760,
                      "activationSummary": " Weekdays 9-17 ", "activeNow": false})"),
      Json::parse(R"({"ruleName": "", "spentSeconds": 0, "activationSummary": "ALWAYS"})"),
      Json::parse(R"({"ruleName": "Video", "dailyMinutes": 10, "spentMinutes": 10, "spentSeconds": 600,
                      "activationSummary": "Evenings"})"),
  };
  // Each scoped rule becomes one enabled child of the "Add current location to…" row.
  in.snapshot.scoped_rules = std::vector<ScopedRule>{{"r1", "Evenings"}};
  // A progress of 0.125 shows as 12%, and 7500 seconds shows as "2h 05m left". With session true
  // the row reads "Session:", Switch Mission stays live and End Mission is greyed.
  in.snapshot.mission = Json::parse(R"({"session": true, "title": "Report", "progress": 0.125,
                                        "remainingSeconds": 7500, "strays": 1, "straysAllowed": 3})");
  // A pending disable puts "Cancel Pending Disable" where "Disable Orbitkeeper…" would be.
  in.disable_pending = true;
  EXPECT_EQ(texts(build_menu(in, {})),
            (std::vector<std::string>{
                "[x]Orbitkeeper 1.2.3", "Build", "  [x]App: 1.2.3", "-", "[x]Logged in as me@example.test",
                "[x]This PC: Desk", "[x]Monitoring active on this PC", "[x]Cooldown meter: 2/5 in 59 min",
                "[x]Active rules: Evenings, Gambling", "-", "[x]Time limits today", "[x]   Social: 12/30 min",
                "[x]      paused \u00b7 Weekdays 9-17", "[x]   ?: 0/0 min  \u26a0 over",
                "[x]   Video: 10/10 min  \u26a0 over", "[x]      Evenings", "-", "Add current location to\u2026",
                "  Evenings", "-", "[x]Session: Report \u2014 12%", "[x]2h 05m left \u00b7 1/3 strays used",
                "Switch Mission\u2026", "[x]End Mission (only from the dashboard)", "-", "Open Dashboard\u2026",
                "Log Out", "Cancel Pending Disable", "-", "Quit Orbitkeeper"}));
}

TEST(TrayMenu, ADeclaredMissionWithMissingFieldsFallsBack) {
  MenuInputs in = logged_in();
  // An empty object still counts as a declared mission. Its title falls back to "Untitled", its
  // numbers fall back to zero, the row reads "Mission:", and no Switch Mission row is offered.
  in.snapshot.mission = Json::object();
  auto rows = texts(build_menu(in, {}));
  EXPECT_NE(std::find(rows.begin(), rows.end(), "[x]Mission: Untitled \u2014 0%"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "[x]0s left \u00b7 0/0 strays used"), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "Switch Mission\u2026"), rows.end());
}

TEST(TrayMenu, StatusRowFirstMatchWins) {
  // The health value is checked before the activity flag. The activity flag is optional, and no
  // value gives the "checking rules" wording.
  const std::vector<std::tuple<std::string, std::optional<bool>, std::string>> cases = {
      {"stalled", true, "\u26a0 Monitoring stalled \u2014 restarting protection"},
      {"starting", true, "Monitoring starting \u2014 checking protection"},
      {"protected", false, "Protection screen active"},
      {"healthy", true, "Monitoring active on this PC"},
      {"healthy", false, "Monitoring on \u2014 no rule active on this PC"},
      {"healthy", std::nullopt, "Monitoring on \u2014 checking rules on this PC"},
  };
  for (const auto& [health, active, text] : cases) EXPECT_EQ(status_row_text(health, active), text) << health;
}

TEST(TrayMenu, AMeterWithoutAFieldFailsTheBuild) {
  MenuInputs in = logged_in();
  // The missing windowSeconds makes the build throw instead of showing the meter as unavailable.
  in.snapshot.meter = {{"count", 1}, {"threshold", 5}};
  EXPECT_THROW(build_menu(in, {}), std::runtime_error);
}

TEST(TrayMenu, LiveRowsRunTheirActions) {
  std::vector<std::string> ran;
  MenuActions actions;
  actions.quit = [&] { ran.push_back("quit"); };
  actions.add_here = [&](const ScopedRule& rule) { ran.push_back("here " + rule.id); };
  MenuInputs in = logged_in();
  in.snapshot.scoped_rules = std::vector<ScopedRule>{{"r9", "Evenings"}};
  // Every child row's action is called, but quit is called only on its own row. The recorded
  // order, add-here before quit, follows the menu order.
  for (const auto& row : build_menu(in, actions)) {
    if (row.label == "Quit Orbitkeeper") row.action();
    for (const auto& child : row.children) child.action();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"here r9", "quit"}));
}

}  // namespace
}  // namespace orbitkeeper::testing
