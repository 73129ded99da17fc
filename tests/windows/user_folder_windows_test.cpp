// Who the watchdog finds at the console and the state folder it opens for
// them, as Wine answers: the console session is the running user's, and the
// folders and files the test makes are owned by that user's security id.
// Wine keeps no owner set afterwards (SetNamedSecurityInfoW succeeds and the
// owner read back is unchanged) and makes no link (CreateSymbolicLinkW answers
// TRUE and creates nothing), so the cases of an object given to someone else
// and of a link run on Windows only.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include "os/windows/wide_text.h"
#include "tests/windows/under_wine.h"
#include "watchdog/console_user.h"
#include "watchdog/user_folder.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;
using testing::under_wine;

std::string running_user() {
  wchar_t name[256];
  DWORD length = 256;
  return GetUserNameW(name, &length) ? narrow(name) : "";
}

// Gives path to the system account, as a folder the user did not make would be.
bool give_to_system(const fs::path& path) {
  PSID system = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-18", &system)) return false;
  std::wstring name = path.wstring();
  const DWORD result = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                             system, nullptr, nullptr, nullptr);
  LocalFree(system);
  return result == ERROR_SUCCESS;
}

TEST(ConsoleUserWts, TheConsoleSessionsUserIsTheRunningUser) {
  std::string failure;
  const auto user = console_user(failure);
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(*user, running_user());
}

TEST(UserStatePlace, BesideThePublicProfileForAKnownUserOnly) {
  const std::string me = running_user();
  const char* public_folder = std::getenv("PUBLIC");
  ASSERT_NE(public_folder, nullptr);
  const auto place = user_state_place(me);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->base, fs::path(public_folder).parent_path() / me);
  EXPECT_EQ(place->relative, fs::path("AppData") / "Local" / "Orbitkeeper");
  EXPECT_EQ(user_state_place("no-such-user-here"), std::nullopt);
}

class UserFolderWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    home_ = fs::temp_directory_path() / ("orbitkeeper-home-" + std::to_string(random()));
    fs::create_directories(folder());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  fs::path folder() const { return home_ / "AppData" / "Local" / "Orbitkeeper"; }
  std::optional<UserFolder> open(const std::string& owner = running_user()) const {
    return UserFolder::open(home_, fs::path("AppData") / "Local" / "Orbitkeeper", owner);
  }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(folder() / name, std::ios::binary) << content;
  }

  fs::path home_;
};

TEST_F(UserFolderWindowsTest, OnlyAFolderOfTheUsersOwnAllTheWayDownOpens) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string owner;
    bool opens;
    bool windows_only = false;  ///< sets an owner or makes a link, which Wine does not
  } cases[] = {
      {"the user's folder", [] {}, running_user(), true},
      {"for another account", [] {}, "SYSTEM", false},
      {"for an unknown account", [] {}, "no-such-user-here", false},
      {"missing", [&] { fs::remove_all(folder()); }, running_user(), false},
      {"a file in its place",
       [&] {
         fs::remove_all(folder());
         std::ofstream(folder()) << "x";
       },
       running_user(), false},
      {"the folder a link",
       [&] {
         fs::remove_all(folder());
         fs::create_directories(home_ / "elsewhere");
         ASSERT_TRUE(CreateSymbolicLinkW(folder().wstring().c_str(), (home_ / "elsewhere").wstring().c_str(),
                                         SYMBOLIC_LINK_FLAG_DIRECTORY));
       },
       running_user(), false, true},
      {"the system's folder", [&] { ASSERT_TRUE(give_to_system(folder())); }, running_user(), false,
       true},
      {"a folder above it the system's",
       [&] { ASSERT_TRUE(give_to_system(home_ / "AppData")); }, running_user(), false, true},
  };
  for (const auto& c : cases) {
    if (c.windows_only && under_wine()) continue;
    fs::remove_all(home_);
    fs::create_directories(folder());
    c.make();
    EXPECT_EQ(open(c.owner).has_value(), c.opens) << c.name;
  }
}

TEST_F(UserFolderWindowsTest, ReadsTheUsersOwnRegularFilesUpToTheLimit) {
  write("session.json", R"({"token": "t"})");
  write("limit.json", std::string(USER_FILE_MAX_BYTES, 'a'));
  write("large.json", std::string(USER_FILE_MAX_BYTES + 1, 'a'));
  fs::create_directories(folder() / "folder.json");
  std::vector<const char*> unreadable = {"large.json", "folder.json", "missing.json"};
  if (!under_wine()) {
    write("system.json", "{}");
    ASSERT_TRUE(give_to_system(folder() / "system.json"));
    unreadable.push_back("system.json");
  }
  auto opened = open();
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->read("session.json"), R"({"token": "t"})");
  EXPECT_EQ(opened->read("limit.json").value_or("").size(), USER_FILE_MAX_BYTES);
  for (const char* name : unreadable) EXPECT_EQ(opened->read(name), std::nullopt) << name;
}

TEST_F(UserFolderWindowsTest, RemovesOnlyAnEntryOfItsOwn) {
  write("disable_request.json", "{}");
  auto opened = open();
  ASSERT_TRUE(opened.has_value());
  std::string failure;
  EXPECT_TRUE(opened->remove("disable_request.json", failure)) << failure;
  EXPECT_FALSE(fs::exists(folder() / "disable_request.json"));
  EXPECT_FALSE(opened->remove("disable_request.json", failure));
  EXPECT_EQ(failure, "");  // a file that was not there is no failure
  // One entry's name only: nothing below another folder, however it is named.
  fs::create_directories(folder() / "sub");
  std::ofstream(folder() / "sub" / "inner.json") << "{}";
  EXPECT_EQ(opened->read("sub\\inner.json"), std::nullopt);
  EXPECT_FALSE(opened->remove("sub\\inner.json", failure));
  EXPECT_TRUE(fs::exists(folder() / "sub" / "inner.json"));
}

TEST_F(UserFolderWindowsTest, AFolderSwappedAfterOpeningLeadsNowhereElse) {
  write("session.json", "mine");
  write("disable_request.json", "{}");
  auto opened = open();
  ASSERT_TRUE(opened.has_value());
  // The user moves the opened folder away and puts another in its place.
  ASSERT_TRUE(MoveFileW(folder().wstring().c_str(), (home_ / "moved").wstring().c_str()));
  fs::create_directories(folder());
  write("session.json", "planted");
  write("disable_request.json", "{}");
  EXPECT_EQ(opened->read("session.json"), "mine");
  if (under_wine()) {
    GTEST_SKIP() << "under Wine a removal below a moved folder leaves the moved folder's file in place";
  }
  std::string failure;
  EXPECT_TRUE(opened->remove("disable_request.json", failure)) << failure;
  EXPECT_FALSE(fs::exists(home_ / "moved" / "disable_request.json"));
  EXPECT_TRUE(fs::exists(folder() / "disable_request.json"));
}

}  // namespace
}  // namespace orbitkeeper
