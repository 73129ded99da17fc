#include "os/linux/agent_unit_change.h"

#include "common/autostart.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

namespace {

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// A running program whose file an upgrade replaced is named "<path> (deleted)".
std::string without_deleted_suffix(std::string program) {
  const std::string suffix = " (deleted)";
  if (program.size() > suffix.size() &&
      program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0) {
    program.resize(program.size() - suffix.size());
  }
  return program;
}

}  // namespace

std::optional<std::string> agent_unit_change(const AgentUnitDefinition& unit, const fs::path& prefix) {
  const fs::path agent = prefix / "bin" / "orbitkeeper";
  // Drop-ins for every unit of the manager (a "service.d" folder) are the
  // system's; only those made for this unit change it.
  for (const auto& drop_in : unit.drop_ins) {
    if (fs::path(drop_in).parent_path().filename() == std::string(AGENT_UNIT) + ".d") {
      return "drop-in " + drop_in;
    }
  }
  if (!same_path(unit.unit_file, prefix / "lib" / "systemd" / "user" / AGENT_UNIT)) {
    return "unit file " + unit.unit_file;
  }
  if (unit.programs.size() != 1 || !same_path(unit.programs.front(), agent)) {
    std::string programs;
    for (const auto& program : unit.programs) programs += (programs.empty() ? "" : " ") + program;
    return "start command " + (programs.empty() ? std::string("none") : programs);
  }
  const std::string running = without_deleted_suffix(unit.main_executable);
  if (!running.empty() && !same_path(running, agent)) return "running " + running;
  return std::nullopt;
}

}  // namespace orbitkeeper
