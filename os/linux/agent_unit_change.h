#pragma once
// What the user's service manager would run, and runs, as the agent unit,
// and how that differs from the installed unit.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbitkeeper {

struct AgentUnitDefinition {
  std::string unit_file;              ///< the file the unit was loaded from
  std::vector<std::string> drop_ins;  ///< files that amend it, in load order
  std::vector<std::string> programs;  ///< the programs its start command runs
  std::string main_executable;        ///< its running main process's program; empty when none
};

/// How the unit differs from the one installed under prefix: a drop-in of its
/// own, another unit file, another start command, or another program running
/// as its main process. nullopt when it matches.
std::optional<std::string> agent_unit_change(const AgentUnitDefinition& unit,
                                             const std::filesystem::path& prefix);

}  // namespace orbitkeeper
