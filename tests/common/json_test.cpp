#include "common/json.h"

#include <gtest/gtest.h>

#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class JsonFileTest : public testing::TempStateTest {};

TEST_F(JsonFileTest, AsciiOutputAndOwnerOnlyFiles) {
  Json value = {{"name", "Zoë's PC"}};
  EXPECT_EQ(dump_ascii(value), R"({"name":"Zo\u00eb's PC"})");

  auto path = root_ / "secret.json";
  write_text_file(path, "{}");  // first made readable by everyone...
  write_text_file(path, dump_ascii(value), /*owner_only=*/true);
  auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(read_json_object_file(path), value);
}

TEST_F(JsonFileTest, AtomicWriteLeavesNoTemporary) {
  auto path = root_ / "state.json";
  write_text_file_atomic(path, "{\"a\":1}");
  EXPECT_EQ(read_json_object_file(path), Json({{"a", 1}}));
  EXPECT_FALSE(std::filesystem::exists(root_ / "state.json.tmp"));
  EXPECT_THROW(write_text_file_atomic(root_ / "missing" / "x.json", "{}"), std::exception);
}

TEST(JsonRead, TypedMembersTellAbsentFromNull) {
  Json obj = parse_json_object(R"({"s": "x", "n": 2.5, "b": true, "z": null})").value();
  EXPECT_EQ(json_string(obj, "s"), "x");
  EXPECT_EQ(json_number(obj, "n"), 2.5);
  EXPECT_EQ(json_bool(obj, "b"), true);
  EXPECT_FALSE(json_string(obj, "n"));
  EXPECT_TRUE(json_has(obj, "z"));
  EXPECT_FALSE(json_has(obj, "missing"));
  EXPECT_FALSE(parse_json_object("[1]"));
  EXPECT_FALSE(parse_json("{"));
}

}  // namespace
}  // namespace orbitkeeper
