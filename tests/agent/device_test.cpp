#include "agent/device.h"

#include <regex>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/paths.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class DeviceTest : public testing::TempStateTest {};

TEST_F(DeviceTest, CreatesOnceAndKeepsIdentity) {
  DeviceRecord first = load_or_create_device();
  EXPECT_TRUE(std::regex_match(
      first.device_id,
      std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(first.name, system_device_name());
  EXPECT_EQ(first.os.rfind("Linux", 0), 0u);
  EXPECT_EQ(load_or_create_device().device_id, first.device_id);
  auto perms = fs::status(device_path()).permissions() & fs::perms::all;
  EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DeviceTest, ReplacesFileWithoutIdentifier) {
  for (const char* text : {R"({"name": "Old"})", "not json", R"({"device_id": ""})"}) {
    ensure_state_dir();
    write_text_file(device_path(), text);
    DeviceRecord record = load_or_create_device();
    EXPECT_FALSE(record.device_id.empty()) << text;
    EXPECT_EQ(record.name, system_device_name()) << text;
  }
}

TEST_F(DeviceTest, SetNameTrimsCutsAndKeepsOnBlank) {
  EXPECT_EQ(device_name(), "");
  EXPECT_EQ(set_device_name("  Desk  "), "Desk");
  EXPECT_EQ(set_device_name("   "), "Desk");
  EXPECT_EQ(device_name(), "Desk");
  std::string long_name(150, 'n');
  EXPECT_EQ(set_device_name(long_name), std::string(120, 'n'));
  // Characters, not bytes: 150 two-byte letters keep 120 letters.
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "é";
  EXPECT_EQ(set_device_name(accented).size(), 240u);
}

}  // namespace
}  // namespace orbitkeeper
