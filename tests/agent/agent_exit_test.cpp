// The agent program itself, ending on a failure at start: one line in the log
// and a non-zero exit code for the service manager, never an abort.

#include <cstdlib>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/paths.h"
#include "common/platform.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class AgentExitTest : public testing::TempStateTest {};

TEST_F(AgentExitTest, UnwritableDeviceFileEndsWithALineAndCodeOne) {
  ensure_state_dir();
  // Nothing to reach: the start-up check of the service address fails at once.
  write_text_file(config_path(), R"({"server_url": "http://127.0.0.1:9"})");
  // A folder where device.json belongs: the new identity cannot be written.
  std::filesystem::create_directories(device_path());
  unsetenv("DISPLAY");

  const ProcessResult result = run_process({ORBITKEEPER_AGENT}, 60);
  if (result.output.find("Another Orbitkeeper is already running") != std::string::npos) {
    GTEST_SKIP() << "an agent is running on this machine";
  }
  ASSERT_TRUE(result.ran) << "the agent did not exit normally (aborted or killed):\n" << result.output;
  EXPECT_EQ(result.exit_code, 1) << result.output;
  const std::string line =
      "Orbitkeeper failed: could not open " + device_path().string() + " — exiting.";
  EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
  EXPECT_NE(read_text_file(log_path()).value_or("").find(line), std::string::npos);
}

}  // namespace
}  // namespace orbitkeeper
