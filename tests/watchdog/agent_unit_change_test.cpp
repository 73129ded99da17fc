// How the agent unit systemd reports differs from the installed one: what
// counts as the user's change and what is the system's own.

#include "os/linux/agent_unit_change.h"

#include <gtest/gtest.h>

#include <functional>

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

// Each case copies the installed definition and changes one thing in it; a null found means
// agent_unit_change must report no change, otherwise its description must begin with that text.
TEST(AgentUnitChange, TellsAChangedAgentUnitFromTheInstalledOne) {
  const fs::path prefix = "/opt/orbitkeeper-test";
  const std::string agent = (prefix / "bin/orbitkeeper").string();
  // The definition as installed under prefix, with no drop-ins; the "as installed" case checks
  // that it counts as unchanged.
  const AgentUnitDefinition installed{(prefix / "lib/systemd/user/orbitkeeper.service").string(),
                                      {}, {agent}, ""};
  // A folder outside prefix, where the user's own unit file and drop-in sit in the cases below.
  const std::string home_units = "/home/someone/.config/systemd/user";
  struct Case {
    const char* name;
    std::function<void(AgentUnitDefinition&)> change;
    // Only the start of the description is checked, so "drop-in " passes whatever path follows it.
    const char* found;  ///< the start of the description; nullptr: no change
  } cases[] = {
      {"as installed", [](AgentUnitDefinition&) {}, nullptr},
      {"running the installed agent", [&](AgentUnitDefinition& u) { u.main_executable = agent; },
       nullptr},
      {"running the agent an upgrade replaced",
       [&](AgentUnitDefinition& u) { u.main_executable = agent + " (deleted)"; }, nullptr},
      {"a drop-in for every service",
       [](AgentUnitDefinition& u) { u.drop_ins = {"/usr/lib/systemd/user/service.d/10-timeout.conf"}; },
       nullptr},
      {"a drop-in of its own",
       [&](AgentUnitDefinition& u) {
         // A drop-in under the agent unit's own .service.d folder is reported, while the service.d
         // drop-in above, which applies to every service, is not.
         u.drop_ins = {home_units + "/orbitkeeper.service.d/override.conf"};
       },
       "drop-in "},
      {"a unit file of the user's",
       [&](AgentUnitDefinition& u) { u.unit_file = home_units + "/orbitkeeper.service"; },
       "unit file "},
      {"another start command", [](AgentUnitDefinition& u) { u.programs = {"/bin/sleep"}; },
       "start command /bin/sleep"},
      {"a second start command",
       [](AgentUnitDefinition& u) { u.programs.push_back("/bin/sleep"); }, "start command "},
      {"another program running", [](AgentUnitDefinition& u) { u.main_executable = "/bin/sleep"; },
       "running /bin/sleep"},
  };
  for (const auto& c : cases) {
    // A fresh copy per case, so one case's change never reaches the next.
    AgentUnitDefinition unit = installed;
    c.change(unit);
    auto found = agent_unit_change(unit, prefix);
    if (c.found == nullptr) {
      EXPECT_EQ(found, std::nullopt) << c.name;
    } else {
      // ASSERT ends the test here, so the next line never dereferences an empty optional.
      ASSERT_TRUE(found.has_value()) << c.name;
      // rfind(text, 0) == 0 holds only when the description starts with the text: "start command
      // /bin/sleep..." matches "start command /bin/sleep".
      EXPECT_EQ(found->rfind(c.found, 0), 0u) << c.name << ": " << *found;
    }
  }
}

}  // namespace
}  // namespace orbitkeeper
