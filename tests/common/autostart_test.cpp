// The managed-install marker, the same on every system.

#include "common/autostart.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class AutostartTest : public testing::TempStateTest {};

TEST_F(AutostartTest, ManagedMarkerComesAndGoes) {
  EXPECT_FALSE(is_managed_install());
  const StepResult wrote = write_managed_marker();
  EXPECT_TRUE(wrote.ok);
  EXPECT_EQ(wrote.message, "wrote " + managed_marker_path().string());
  EXPECT_EQ(read_text_file(managed_marker_path()), "OrbitkeeperWatchdog\n");
  remove_managed_marker();
  EXPECT_FALSE(is_managed_install());
  remove_managed_marker();  // already gone: fine
}

}  // namespace
}  // namespace orbitkeeper
