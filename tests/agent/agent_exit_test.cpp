// The agent program itself, ending on a failure at start: one line in the log
// and a non-zero exit code for the service manager, never an abort; and what
// it logs on its way there.

#include <cstdlib>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class AgentExitTest : public testing::TempStateTest {
 protected:
  /// Runs the agent with args where its new device identity cannot be
  /// written, which ends it right after its first lines.
  ProcessResult run_until_the_device_fails(const std::vector<std::string>& args) {
    ensure_state_dir();
    // Nothing to reach: the start-up check of the service address fails at once.
    write_text_file(config_path(), R"({"server_url": "http://127.0.0.1:9"})");
    // A folder where device.json belongs: the new identity cannot be written.
    std::filesystem::create_directories(device_path());
    unsetenv("DISPLAY");
    std::vector<std::string> command = {ORBITKEEPER_AGENT};
    command.insert(command.end(), args.begin(), args.end());
    return run_process(command, 60);
  }
  static bool another_agent_runs(const ProcessResult& result) {
    return result.output.find("Another Orbitkeeper is already running") != std::string::npos;
  }
};

TEST_F(AgentExitTest, UnwritableDeviceFileEndsWithALineAndCodeOne) {
  const ProcessResult result = run_until_the_device_fails({});
  if (another_agent_runs(result)) GTEST_SKIP() << "an agent is running on this machine";
  ASSERT_TRUE(result.ran) << "the agent did not exit normally (aborted or killed):\n" << result.output;
  EXPECT_EQ(result.exit_code, 1) << result.output;
  const std::string line =
      "Orbitkeeper failed: could not open " + device_path().string() + " — exiting.";
  EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
  EXPECT_NE(read_text_file(log_path()).value_or("").find(line), std::string::npos);
}

// The production address is the same everywhere; only a development run
// says which service it talks to.
TEST_F(AgentExitTest, OnlyADevelopmentRunLogsItsServer) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* server_line;  // nullptr: no "Server: " line
  } cases[] = {
      {"an ordinary run", {}, nullptr},
      {"a development run", {"--dev"}, "Server: http://127.0.0.1:4280 (--dev)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_path());
    const ProcessResult result = run_until_the_device_fails(c.args);
    if (another_agent_runs(result)) GTEST_SKIP() << "an agent is running on this machine";
    ASSERT_TRUE(result.ran) << c.name << ":\n" << result.output;
    const std::string log = read_text_file(log_path()).value_or("");
    if (c.server_line == nullptr) {
      EXPECT_EQ(log.find("] Server: "), std::string::npos) << c.name << ":\n" << log;
    } else {
      EXPECT_NE(log.find(std::string("] ") + c.server_line + "\n"), std::string::npos)
          << c.name << ":\n"
          << log;
    }
  }
}

}  // namespace
}  // namespace orbitkeeper
