/*
 * Turns a MenuInputs copy of the tray's state into rows of plain MenuItem data. Small helpers make
 * greyed status rows, separators, live rows with an action, and lockable rows that turn grey and
 * gain a suffix while a session locks them. build_menu lays the rows out: Log In when nobody is
 * logged in, then version and build rows, then the logged-in block (identity, status, meter,
 * rules, time limits, location submenu, mission, dashboard, logout and disable), and Quit last in
 * every case. Only meter_row can throw, and its exception leaves build_menu.
 */
#include "agent/tray/tray_menu.h"

#include <cmath>
#include <stdexcept>

#include "common/text/unicode_text.h"

namespace orbitkeeper {

namespace {

const char* const LOCKED_SUFFIX = " (locked while a session is running)";

MenuItem grey(std::string label) { return {MenuItem::Kind::kItem, std::move(label), false, false, {}, {}}; }
MenuItem separator() { return {MenuItem::Kind::kSeparator, "", false, false, {}, {}}; }
MenuItem live(std::string label, std::function<void()> action) {
  return {MenuItem::Kind::kItem, std::move(label), true, false, {}, std::move(action)};
}
/// The row, or its locked form: greyed, with the reason after it.
MenuItem lockable(const std::string& label, bool locked, std::function<void()> action) {
  // A locked row has no action, so choosing it does nothing.
  return locked ? grey(label + LOCKED_SUFFIX) : live(label, std::move(action));
}

long long whole(const Json& map, const char* key) {
  auto value = json_number(map, key);
  // Missing, non-numeric, NaN or infinite values give 0; the rest truncate toward zero, so 2.9
  // gives 2.
  return value && std::isfinite(*value) ? static_cast<long long>(*value) : 0;
}

/// A meter field the row cannot do without.
double meter_field(const Json& meter, const char* key) {
  auto value = json_number(meter, key);
  if (!value) throw std::runtime_error(std::string("meter has no ") + key);
  return *value;
}

std::string meter_row(const Json& meter) {
  // A meter that is not an object (null, say) shows "unavailable"; an object with a field missing
  // throws instead.
  if (!meter.is_object()) return "Cooldown meter: unavailable";
  const auto count = static_cast<long long>(meter_field(meter, "count"));
  const auto threshold = static_cast<long long>(meter_field(meter, "threshold"));
  // Minutes are floored: windowSeconds 3599 shows "59 min".
  const auto minutes = static_cast<long long>(std::floor(meter_field(meter, "windowSeconds") / 60));
  return "Cooldown meter: " + std::to_string(count) + "/" + std::to_string(threshold) + " in " +
         std::to_string(minutes) + " min";
}

void add_time_limits(std::vector<MenuItem>& menu, const std::vector<Json>& limits) {
  menu.push_back(separator());
  menu.push_back(grey("Time limits today"));
  for (const auto& limit : limits) {
    std::string name = json_string(limit, "ruleName").value_or("");
    // A missing or empty ruleName shows as "?".
    if (name.empty()) name = "?";
    const long long daily = whole(limit, "dailyMinutes");
    std::string row = "   " + name + ": " + std::to_string(whole(limit, "spentMinutes")) + "/" +
                      std::to_string(daily) + " min";
    // Raw seconds are checked against the daily limit, not the truncated minutes. A missing
    // spentSeconds counts as 0; a missing dailyMinutes is 0, so such a row always shows as over (0
    // >= 0).
    if (json_number(limit, "spentSeconds").value_or(0) >= static_cast<double>(daily) * 60) row += "  \u26a0 over";
    menu.push_back(grey(row));
    const std::string summary = trim(json_string(limit, "activationSummary").value_or(""));
    // After trimming, an empty summary or "always" in any case adds no second row.
    if (!summary.empty() && to_lower(summary) != "always") {
      // Only a boolean false marks it paused; a missing activeNow shows the summary without
      // "paused".
      const bool paused = json_bool(limit, "activeNow") == false;
      menu.push_back(grey("      " + std::string(paused ? "paused \u00b7 " : "") + summary));
    }
  }
}

void add_mission(std::vector<MenuItem>& menu, const Json& mission, const MenuActions& actions) {
  // Without a mission object the block is one New Mission row.
  if (!mission.is_object()) {
    menu.push_back(live("New Mission\u2026", actions.new_mission));
    return;
  }
  const bool session = json_bool(mission, "session") == true;
  const std::string title = json_string(mission, "title").value_or("Untitled");
  // Halves go to the even neighbour, as the service's own percentages do.
  const long long percent = std::llrint(json_number(mission, "progress").value_or(0) * 100);
  menu.push_back(grey(std::string(session ? "Session" : "Mission") + ": " + title + " \u2014 " +
                      std::to_string(percent) + "%"));
  // A missing remainingSeconds passes null, which shows as "0s left".
  const Json remaining = mission.contains("remainingSeconds") ? mission["remainingSeconds"] : Json(nullptr);
  menu.push_back(grey(humanize_remaining(remaining) + " \u00b7 " + std::to_string(whole(mission, "strays")) +
                      "/" + std::to_string(whole(mission, "straysAllowed")) + " strays used"));
  // Switching is offered only for a session; a mission gets only the greyed End row.
  if (session) menu.push_back(live("Switch Mission\u2026", actions.switch_mission));
  menu.push_back(grey("End Mission (only from the dashboard)"));
}

}  // namespace

std::string status_row_text(const std::string& health, const std::optional<bool>& active_here) {
  // Health wins over active_here; active_here only matters for other health texts, such as
  // "healthy", and unknown shows the "checking rules" text.
  if (health == "stalled") return "\u26a0 Monitoring stalled \u2014 restarting protection";
  if (health == "starting") return "Monitoring starting \u2014 checking protection";
  if (health == "protected") return "Protection screen active";
  if (!active_here) return "Monitoring on \u2014 checking rules on this PC";
  return *active_here ? "Monitoring active on this PC" : "Monitoring on \u2014 no rule active on this PC";
}

std::vector<MenuItem> build_menu(const MenuInputs& in, const MenuActions& actions) {
  const TraySnapshot& s = in.snapshot;
  // The lock is ignored while logged out, so Quit stays live then.
  const bool locked = in.logged_in && s.locked;
  std::vector<MenuItem> menu;
  if (!in.logged_in) {
    // The default item leads the menu: on the common shells a primary click
    // on the icon opens the menu rather than running the default item (see
    // the icon adapter), so the first row is where a person's click lands.
    MenuItem log_in = live("Log In\u2026", actions.log_in);
    log_in.is_default = true;
    menu.push_back(std::move(log_in));
    menu.push_back(separator());
  }
  menu.push_back(grey("Orbitkeeper " + in.version));
  if (!in.components_agree) menu.push_back(grey("\u26a0 Components out of sync \u2014 reinstall to fix"));
  // The Build submenu is for admins only; its rows are greyed.
  if (s.admin) {
    MenuItem build{MenuItem::Kind::kSubmenu, "Build", true, false, {}, {}};
    for (const auto& row : in.components) build.children.push_back(grey(row.name + ": " + row.version));
    menu.push_back(std::move(build));
  }
  if (in.logged_in) {
    menu.push_back(separator());
    menu.push_back(grey("Logged in as " + in.email));
    if (!in.device_name.empty()) menu.push_back(grey("This PC: " + in.device_name));
    menu.push_back(grey(status_row_text(in.health, s.active_here)));
    menu.push_back(grey(meter_row(s.meter)));
    if (!s.active_rules.empty()) {
      std::string names;
      // Names are joined with ", ", e.g. "Active rules: Work, Home".
      for (const auto& name : s.active_rules) names += (names.empty() ? "" : ", ") + name;
      menu.push_back(grey("Active rules: " + names));
    }
    if (!s.time_limits.empty()) add_time_limits(menu, s.time_limits);
    // scoped_rules is optional; absent or empty means no location submenu.
    if (s.scoped_rules && !s.scoped_rules->empty()) {
      menu.push_back(separator());
      MenuItem here{MenuItem::Kind::kSubmenu, "Add current location to\u2026", true, false, {}, {}};
      for (const auto& rule : *s.scoped_rules) {
        // The lambda holds its own copies of add_here and the rule, so the row still works after
        // the snapshot changes; an empty add_here makes it do nothing.
        here.children.push_back(live(rule.name, [add = actions.add_here, rule] {
          if (add) add(rule);
        }));
      }
      menu.push_back(std::move(here));
    }
    menu.push_back(separator());
    add_mission(menu, s.mission, actions);
    menu.push_back(separator());
    menu.push_back(live("Open Dashboard\u2026", actions.open_dashboard));
    menu.push_back(lockable("Log Out", locked, actions.log_out));
    // A pending disable swaps the Disable row for its cancel row.
    menu.push_back(in.disable_pending ? live("Cancel Pending Disable", actions.cancel_disable)
                                      : live("Disable Orbitkeeper\u2026", actions.disable));
  }
  menu.push_back(separator());
  menu.push_back(lockable("Quit Orbitkeeper", locked, actions.quit));
  return menu;
}

}  // namespace orbitkeeper
