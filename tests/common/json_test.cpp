/*
 * Tests the JSON helpers. It covers compact ASCII-only dumping, writing text files with an
 * owner-only option, and atomic replacement through a sibling ".tmp" file. It also checks reading
 * an object file back and looking up typed members of a parsed object. The file tests run in a
 * fresh temporary folder given by TempStateTest as root_. The read tests need no folder.
 */
#include "common/json.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

#include "tests/support/owner_only.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class JsonFileTest : public testing::TempStateTest {};

TEST_F(JsonFileTest, AsciiOutputAndOwnerOnlyFiles) {
  Json value = {{"name", "Zoë's PC"}};
  EXPECT_EQ(dump_ascii(value), R"({"name":"Zo\u00eb's PC"})");

  auto path = root_ / "secret.json";
  // The file already exists here, so the owner-only write must narrow an existing file, not just
  // create a narrow one.
  write_text_file(path, "{}");  // first made readable by everyone...
  write_text_file(path, dump_ascii(value), /*owner_only=*/true);
  testing::expect_owner_only(path);
  EXPECT_EQ(read_json_object_file(path), value);
}

TEST_F(JsonFileTest, AtomicWriteLeavesNoTemporary) {
  auto path = root_ / "state.json";
  write_text_file_atomic(path, "{\"a\":1}");
  EXPECT_EQ(read_json_object_file(path), Json({{"a", 1}}));
  // The atomic write goes through a sibling named with ".tmp". After a successful write no such
  // file is left.
  EXPECT_FALSE(std::filesystem::exists(root_ / "state.json.tmp"));
  // A missing parent folder makes the atomic write throw rather than fail quietly.
  EXPECT_THROW(write_text_file_atomic(root_ / "missing" / "x.json", "{}"), std::exception);
}

TEST_F(JsonFileTest, AtomicOwnerOnlyWriteNarrowsWhatItReplaces) {
  auto path = root_ / "token.json";
  write_text_file_atomic(path, "{}");
  // A temporary left readable by everyone by an interrupted writer is narrowed too.
  write_text_file(root_ / "token.json.tmp", "{}");
  write_text_file_atomic(path, R"({"t":"secret"})", /*owner_only=*/true);
  testing::expect_owner_only(path);
  EXPECT_EQ(read_json_object_file(path), Json({{"t", "secret"}}));
}

TEST(JsonRead, TypedMembersTellAbsentFromNull) {
  Json obj = parse_json_object(R"({"s": "x", "n": 2.5, "b": true, "z": null})").value();
  EXPECT_EQ(json_string(obj, "s"), "x");
  EXPECT_EQ(json_number(obj, "n"), 2.5);
  EXPECT_EQ(json_bool(obj, "b"), true);
  // A member of another type reads as absent, just like a missing one.
  EXPECT_FALSE(json_string(obj, "n"));
  // A member holding null still counts as present, unlike a missing key.
  EXPECT_TRUE(json_has(obj, "z"));
  EXPECT_FALSE(json_has(obj, "missing"));
  // Valid JSON that is not an object is refused. Text that does not parse is refused too.
  EXPECT_FALSE(parse_json_object("[1]"));
  EXPECT_FALSE(parse_json("{"));
}

TEST(JsonRead, MembersAsText) {
  Json obj = parse_json_object(R"({"s": "caf\u00e9", "n": 2, "b": false, "z": null, "o": {"k": "\u00e9"}})")
                 .value();
  // Each row gives a key and its expected text. Strings come out as raw UTF-8 (é as the bytes C3
  // A9). Numbers and booleans come out as their JSON text. Null and missing members give an empty
  // string.
  const std::pair<const char*, std::string> cases[] = {
      {"s", "caf\xc3\xa9"}, {"n", "2"}, {"b", "false"}, {"z", ""}, {"missing", ""},
      {"o", R"({"k":"\u00e9"})"},  // other values escape what is not ASCII
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(json_text(obj, key), text) << key;
  // A value that is not an object gives empty text for any key.
  EXPECT_EQ(json_text(Json::array({1}), "s"), "");
}

}  // namespace
}  // namespace orbitkeeper
