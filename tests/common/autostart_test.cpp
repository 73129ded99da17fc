// Removing the logon registration through systemctl, against a stand-in.

#include "common/autostart.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "tests/support/fake_tools.h"

namespace orbitkeeper {
namespace {

class AutostartTest : public testing::FakeToolsTest {};

TEST_F(AutostartTest, DisablesTheUnitWithoutStoppingTheCaller) {
  // With --now systemd would stop the agent that asked, in the middle of
  // its own teardown.
  struct Case {
    const char* name;
    std::string script;
    AutostartResult result;
  } cases[] = {
      {"removed", "exit 0", {true, ""}},
      {"not registered", "echo 'Unit file orbitkeeper.service does not exist.'; exit 1",
       {false, "Unit file orbitkeeper.service does not exist.\n"}},
  };
  for (const auto& c : cases) {
    fake_tool("systemctl", c.script);
    ensure_state_dir();
    write_text_file(launch_agent_path(), "Orbitkeeper\n");
    const AutostartResult result = unregister_agent();
    EXPECT_EQ(result.ok, c.result.ok) << c.name;
    EXPECT_EQ(result.output, c.result.output) << c.name;
    EXPECT_EQ(arguments_of("systemctl"),
              (std::vector<std::string>{"--user", "disable", "orbitkeeper.service"}))
        << c.name;
    EXPECT_FALSE(fs::exists(launch_agent_path())) << c.name;
  }
}

TEST_F(AutostartTest, MissingSystemctlThrowsAndStillRemovesTheMarker) {
  only_fake_tools();
  ensure_state_dir();
  write_text_file(launch_agent_path(), "Orbitkeeper\n");
  EXPECT_THROW(unregister_agent(), std::runtime_error);
  EXPECT_FALSE(fs::exists(launch_agent_path()));
}

}  // namespace
}  // namespace orbitkeeper
