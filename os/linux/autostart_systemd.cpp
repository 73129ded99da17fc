// The agent starts at logon as a systemd user unit.

#include <stdexcept>

#include "common/autostart.h"
#include "common/platform.h"

namespace orbitkeeper {

namespace {
constexpr const char* AGENT_UNIT = "orbitkeeper.service";
constexpr double COMMAND_TIMEOUT_SECONDS = 30;
}  // namespace

AutostartResult remove_agent_logon_task() {
  // Without --now: the caller is usually the agent itself, which still has
  // its teardown to finish and then exits on its own.
  ProcessResult run =
      run_process({"systemctl", "--user", "disable", AGENT_UNIT}, COMMAND_TIMEOUT_SECONDS);
  if (!run.ran) throw std::runtime_error("systemctl could not be run");
  return {run.exit_code == 0, run.output};
}

AutostartResult restart_agent_task() {
  // --no-block: the restart stops this very process, so waiting for the job
  // would wait for our own end.
  ProcessResult run = run_process({"systemctl", "--user", "--no-block", "restart", AGENT_UNIT},
                                  COMMAND_TIMEOUT_SECONDS);
  return {run.ran && run.exit_code == 0, run.output};
}

}  // namespace orbitkeeper
