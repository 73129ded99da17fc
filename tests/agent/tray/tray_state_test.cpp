// The tray's small judgements: remaining time, scan health and the rules it
// names as active or offers for a place.

#include "agent/tray/tray_state.h"

#include <gtest/gtest.h>

namespace orbitkeeper::testing {
namespace {

TEST(HumanizeRemaining, WholeSecondsInTheLargestUnits) {
  // The text shows at most two units and truncates, so 7500.9 gives "2h 05m" and 59.9 gives "59s".
  // Below an hour only minutes show. Negative, null and string inputs all give "0s left".
  const std::vector<std::pair<Json, std::string>> cases = {
      {86400, "1d 0h left"},   {90061, "1d 1h left"},  {3600, "1h 00m left"}, {7500.9, "2h 05m left"},
      {3599, "59m left"},      {60, "1m left"},        {59.9, "59s left"},    {0, "0s left"},
      {-5, "0s left"},         {nullptr, "0s left"},   {"120", "0s left"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(humanize_remaining(seconds), text) << seconds.dump();
}

struct HealthCase {
  const char* name;
  ScanLiveness monitor;
  double now;
  bool managed;
  std::string health;
  bool restart;
};

TEST(ScanHealth, StatesAndRestart) {
  // The up monitor's last pass is at 1000 s. Setting blocking makes it report "protected" however
  // long it stays silent.
  ScanLiveness up{true, false, 0, 1000.0, std::nullopt};
  ScanLiveness blocking = up;
  blocking.blocking = true;
  // This monitor has no pass yet, so silence counts from 1000 s: at 50 s it is still "starting",
  // and at 100 s it is "stalled".
  ScanLiveness never{true, false, 1000, std::nullopt, std::nullopt};
  ScanLiveness woke = up;
  woke.floor = 11000.0;  // stamped at a wake long after the last pass
  // After 90 s of silence the state is healthy, and at 91 s it is stalled. A restart is asked for
  // only past 120 s and only when managed. With the floor at 11000, 11050 counts as 50 s of
  // silence.
  const HealthCase cases[] = {
      {"no monitor", {}, 5000, true, "starting", false},
      {"recent pass", up, 1090, true, "healthy", false},
      {"silent 91 s", up, 1091, true, "stalled", false},
      {"silent 121 s unmanaged", up, 1121, false, "stalled", false},
      {"silent 121 s managed", up, 1121, true, "stalled", true},
      {"cover up for hours", blocking, 20000, true, "protected", false},
      {"no pass yet, started just now", never, 1050, true, "starting", false},
      {"no pass for 100 s since the start", never, 1100, true, "stalled", false},
      {"three hours asleep, floor at wake", woke, 11050, true, "healthy", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan_health_state(c.monitor, c.now), c.health) << c.name;
    EXPECT_EQ(scan_health_should_restart(c.monitor, c.managed, c.now), c.restart) << c.name;
  }
}

TEST(ActiveRuleNames, OnlyEnabledRulesWhoseActiveNowIsTrueItself) {
  // Only enabled entries whose activeNow is the boolean true count. The string "true" and the
  // number 1 do not. An empty or missing name becomes "Rule", and a non-object entry is skipped.
  Json rules = Json::parse(R"([
    {"name": "Evenings", "enabled": true, "activeNow": true},
    {"name": "", "enabled": true, "activeNow": true},
    {"enabled": true, "activeNow": true},
    {"name": "Text true", "enabled": true, "activeNow": "true"},
    {"name": "One", "enabled": true, "activeNow": 1},
    {"name": "Off", "enabled": false, "activeNow": true},
    "not a rule"
  ])");
  EXPECT_EQ(active_rule_names_here(rules), (std::vector<std::string>{"Evenings", "Rule", "Rule"}));
  EXPECT_TRUE(active_rule_names_here(nullptr).empty());
}

TEST(ScopedRules, EnabledRulesWithQualifiers) {
  // A rule qualifies only when it is enabled and has at least one qualifier, so r2, r3 and r5 drop
  // out. The numeric id 7 becomes "7", and the missing name becomes "Rule".
  Json rules = Json::parse(R"([
    {"id": "r1", "name": "Evenings", "enabled": true, "activation": {"qualifiers": [{"schedule": {}}]}},
    {"id": "r2", "name": "Always", "enabled": true, "activation": {"qualifiers": []}},
    {"id": "r3", "name": "Off", "enabled": false, "activation": {"qualifiers": [{"wifi": {}}]}},
    {"id": 7, "enabled": true, "activation": {"qualifiers": [{"wifi": {}}]}},
    {"id": "r5", "name": "Bare", "enabled": true}
  ])");
  EXPECT_EQ(scoped_rules_of(rules), (std::vector<ScopedRule>{{"r1", "Evenings"}, {"7", "Rule"}}));
}

}  // namespace
}  // namespace orbitkeeper::testing
