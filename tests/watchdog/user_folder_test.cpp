// The user's state folder as the watchdog opens it as root: which folders
// count, what a folder swapped after opening can still reach, and where a
// file becomes too large to read.

#include "watchdog/user_folder.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "common/json.h"
#include "common/platform.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

// Someone else: the conventional id of nobody.
constexpr std::uint32_t OTHER_UID = 65534;

class UserFolderTest : public testing::TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    home_ = root_ / "home";
    fs::create_directories(home_ / ".local" / "state" / "Orbitkeeper");
    elsewhere_ = root_ / "elsewhere";
    fs::create_directories(elsewhere_);
  }
  std::optional<UserFolder> open() const {
    return UserFolder::open(home_, fs::path(".local") / "state" / "Orbitkeeper",
                            current_user_account().value().name);
  }
  fs::path folder() const { return home_ / ".local" / "state" / "Orbitkeeper"; }

  fs::path home_;
  fs::path elsewhere_;
};

TEST_F(UserFolderTest, OnlyARealFolderOfTheUsersOwnAllTheWayDownOpens) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void()> make;
    bool opens;
    bool needs_root;  ///< to give a folder to someone else
  } cases[] = {
      {"the user's folder", [] {}, true, false},
      {"missing", [&] { fs::remove_all(folder()); }, false, false},
      {"the folder a link",
       [&] {
         fs::remove_all(folder());
         fs::create_symlink(elsewhere_, folder());
       },
       false, false},
      {"a folder above it a link",
       [&] {
         fs::create_directories(elsewhere_ / "state" / "Orbitkeeper");
         fs::remove_all(home_ / ".local");
         fs::create_symlink(elsewhere_, home_ / ".local");
       },
       false, false},
      {"a file in its place",
       [&] {
         fs::remove_all(folder());
         write_text_file(folder(), "{}");
       },
       false, false},
      {"someone else's folder", [&] { ASSERT_EQ(::chown(folder().c_str(), OTHER_UID, -1), 0); }, false, true},
      {"someone else's folder above it",
       [&] { ASSERT_EQ(::chown((home_ / ".local").c_str(), OTHER_UID, -1), 0); }, false, true},
  };
  for (const auto& c : cases) {
    if (c.needs_root && !root) continue;  // only root can give a folder away
    fs::remove_all(home_);
    fs::create_directories(folder());
    c.make();
    auto opened = open();
    EXPECT_EQ(opened.has_value(), c.opens) << c.name;
    if (opened) {
      EXPECT_EQ(opened->path(), folder());
    }
  }
}

TEST_F(UserFolderTest, ReadsAFileUpToTheLimitAndNoFurther) {
  auto opened = open();
  ASSERT_TRUE(opened.has_value());
  for (std::uintmax_t size : {USER_FILE_MAX_BYTES, USER_FILE_MAX_BYTES + 1}) {
    const std::string text(size, 'x');
    write_text_file(folder() / "session.json", text);
    auto read = opened->read("session.json");
    EXPECT_EQ(read.has_value(), size <= USER_FILE_MAX_BYTES) << size << " bytes";
    if (read) {
      EXPECT_EQ(*read, text);
    }
  }
  EXPECT_FALSE(opened->read("device.json").has_value());  // missing
}

TEST_F(UserFolderTest, AFolderSwappedAfterOpeningLeadsNowhereElse) {
  auto opened = open();
  ASSERT_TRUE(opened.has_value());
  write_text_file(folder() / "disable_request.json", "mine");
  // The folder moved away and a link to another folder put in its place.
  write_text_file(elsewhere_ / "disable_request.json", "theirs");
  fs::rename(folder(), home_ / "moved");
  fs::create_symlink(elsewhere_, folder());

  EXPECT_EQ(opened->read("disable_request.json"), "mine");
  std::string failure;
  EXPECT_TRUE(opened->remove("disable_request.json", failure)) << failure;
  EXPECT_FALSE(fs::exists(home_ / "moved" / "disable_request.json"));
  EXPECT_EQ(read_text_file(elsewhere_ / "disable_request.json"), "theirs");

  // Gone already: no failure to report.
  EXPECT_FALSE(opened->remove("disable_request.json", failure));
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace orbitkeeper
