/*
 * Checks how the restore token file is read and written. read_restore_token yields a token only
 * from a JSON object whose restore_token member is a non-empty string. A missing file, truncated
 * text, another shape, another type or another key all give nullopt. write_restore_token replaces
 * earlier contents with a compact JSON object, readable and writable by the owner only, and leaves
 * no .tmp file beside it. Each test works under root_ from TempStateTest.
 */
#include "os/linux/screencast_token_file.h"

#include <gtest/gtest.h>

#include "common/json.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class RestoreTokenFile : public testing::TempStateTest {
 protected:
  std::filesystem::path file() const { return root_ / "screencast_token.json"; }
};

// What a file that was not written whole, or by something else, reads as.
struct ReadCase {
  std::string name;
  std::optional<std::string> content;  // nullopt: no file
  std::optional<std::string> token;
};

class RestoreTokenRead : public RestoreTokenFile,
                         public ::testing::WithParamInterface<ReadCase> {};

TEST_P(RestoreTokenRead, TakesOnlyANonEmptyStringToken) {
  const ReadCase& c = GetParam();
  // Only cases with content write a file, so "missing" reads a path that does not exist.
  if (c.content) write_text_file(file(), *c.content);
  EXPECT_EQ(read_restore_token(file()), c.token);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RestoreTokenRead,
    ::testing::Values(ReadCase{"kept", R"({"restore_token":"5f3c-91"})", "5f3c-91"},
                      ReadCase{"missing", std::nullopt, std::nullopt},
                      ReadCase{"cut_short", R"({"restore_token":"5f3)", std::nullopt},
                      ReadCase{"not_an_object", R"(["5f3c-91"])", std::nullopt},
                      ReadCase{"empty_token", R"({"restore_token":""})", std::nullopt},
                      ReadCase{"null_token", R"({"restore_token":null})", std::nullopt},
                      ReadCase{"number_token", R"({"restore_token":42})", std::nullopt},
                      ReadCase{"other_key", R"({"token":"5f3c-91"})", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(RestoreTokenFile, ANewTokenReplacesTheOldOneInAFileOfItsOwnersAlone) {
  write_restore_token(file(), "first");
  write_restore_token(file(), "second");
  EXPECT_EQ(read_restore_token(file()), "second");
  EXPECT_EQ(read_text_file(file()), R"({"restore_token":"second"})");
  // Masking with perms::all keeps only the nine permission bits, which must equal owner read and
  // write, 0600.
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(std::filesystem::exists(root_ / "screencast_token.json.tmp"));
}

}  // namespace
}  // namespace orbitkeeper
