/*
 * Tests the state-folder paths and what is read from them. Guard state is honoured only on a
 * managed install, which make_managed marks with a marker file under system_state(). It fails
 * closed when missing, unreadable or stale. The components report lists one row for a source
 * checkout and a second for the watchdog on a managed install. Other tests cover the session
 * token, the owner-only state folder and the machine-wide single-instance lock. Each fixture test
 * starts from a fresh temporary state via TempStateTest.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include "tests/support/owner_only.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class GuardTest : public testing::TempStateTest {
 protected:
  // The marker file is what makes an install count as managed in the tests below. Without it the
  // guard file is ignored.
  void make_managed() {
    fs::create_directories(system_state());
    write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  }
  void write_guard(const std::string& text) { write_text_file(guard_path(), text); }
};

TEST_F(GuardTest, UnmanagedInstallIgnoresGuardFile) {
  fs::create_directories(system_state());
  write_guard(R"({"anyRuleActive": true, "updatedAt": 1000, "ttlSeconds": 60})");
  // The guard claims a rule is active, but an unmanaged install reports inactive, with the reason
  // as the detail.
  EXPECT_EQ(read_guard(1000), std::make_pair(false, std::string("unmanaged install")));
  // With no marker, only the app's own row appears, and it counts as agreeing.
  auto [rows, agree] = components();
  EXPECT_TRUE(agree);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "App");
  EXPECT_EQ(rows[0].version, "dev");
  EXPECT_EQ(rows[0].detail, "source checkout");
}

// Fails closed: a missing, non-JSON or non-object guard, or one whose updatedAt is not a number,
// reports active. Now is 100000. With ttl 60, age 180 (99820) is fresh and age 181 (99819) is
// stale. A missing updatedAt counts as 0, so the age is 100000s. A zero ttl still leaves age 170
// fresh. The detail takes an active rule's name, skipping null and empty entries. When no name is
// usable, the detail is generic. An inactive guard uses its reason when given.
TEST_F(GuardTest, ReadsGuardAndFailsClosed) {
  make_managed();
  const double now = 100000;
  struct Case {
    const char* guard;  // nullptr: no file
    bool active;
    std::string detail;
  } cases[] = {
      {nullptr, true, "guard state missing or unreadable"},
      {"not json", true, "guard state missing or unreadable"},
      {"[1,2]", true, "guard state missing or unreadable"},
      {R"({"anyRuleActive": false, "updatedAt": "soon"})", true, "guard state missing or unreadable"},
      {R"({"anyRuleActive": false, "updatedAt": 99819, "ttlSeconds": 60})", true,
       "guard state stale (181s old)"},
      {R"({"anyRuleActive": false, "updatedAt": 99820, "ttlSeconds": 60})", false, "no rule active"},
      {R"({"anyRuleActive": false, "ttlSeconds": 60})", true, "guard state stale (100000s old)"},
      {R"({"anyRuleActive": false, "updatedAt": 99830, "ttlSeconds": 0})", false, "no rule active"},
      {R"({"anyRuleActive": true, "activeRules": ["Evenings", null, ""], "updatedAt": 99990})", true,
       "Evenings"},
      {R"({"anyRuleActive": true, "activeRules": [null], "updatedAt": 99990})", true,
       "a rule is active"},
      {R"({"anyRuleActive": false, "reason": "not logged in", "updatedAt": 99990})", false,
       "not logged in"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // The error code swallows "file not found", so each case starts with no guard file. The
    // nullptr case then really has none.
    fs::remove(guard_path(), ec);
    if (c.guard != nullptr) write_guard(c.guard);
    EXPECT_EQ(read_guard(now), std::make_pair(c.active, c.detail)) << (c.guard ? c.guard : "none");
  }
}

// A managed install adds a watchdog row. Without a guard file that row is "not reporting", and the
// rows disagree.
TEST_F(GuardTest, ComponentsOnManagedInstall) {
  make_managed();
  auto [rows, agree] = components();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].version, "not reporting");
  EXPECT_EQ(rows[1].detail, "no guard state");
  EXPECT_FALSE(agree);

  // The watchdog version "dev" matches the app's version, so the rows agree. The executable path
  // becomes the detail.
  write_guard(R"({"watchdogVersion": "dev", "watchdogExecutable": "/usr/bin/w"})");
  std::tie(rows, agree) = components();
  EXPECT_EQ(rows[1].version, "dev");
  EXPECT_EQ(rows[1].detail, "/usr/bin/w");
  EXPECT_TRUE(agree);
}

class SessionTest : public testing::TempStateTest {};

TEST_F(SessionTest, TokenNeedsANonEmptyString) {
  // Before the state folder exists there is no token, and no exception.
  EXPECT_FALSE(read_session_token());
  ensure_state_dir();
  // Only a non-empty string under "token" counts. An empty string, a number, an empty object or
  // unparsable text gives no token. Other members, even null ones, do not matter.
  struct Case {
    const char* text;
    std::optional<std::string> token;
  } cases[] = {
      {"{}", std::nullopt},
      {R"({"token": ""})", std::nullopt},
      {R"({"token": 42})", std::nullopt},
      {"garbage", std::nullopt},
      {R"({"token": "abc", "email": null})", "abc"},
  };
  for (const auto& c : cases) {
    write_text_file(session_path(), c.text);
    EXPECT_EQ(read_session_token(), c.token) << c.text;
  }
}

TEST_F(SessionTest, StateFolderFollowsLocalAppData) {
  EXPECT_EQ(ensure_state_dir(), state());
  EXPECT_TRUE(fs::is_directory(state()));
  // The guard lives under system_state(), not under the per-user state folder.
  EXPECT_EQ(guard_path(), system_state() / "guard.json");
}

TEST_F(SessionTest, StateFolderIsItsOwnersAloneAlsoWhenAnOlderBuildMadeIt) {
  // Runs once with a fresh folder and once with a folder already open to group and others.
  // ensure_state_dir must narrow both.
  for (bool made_before : {false, true}) {
    fs::remove_all(state());
    if (made_before) {
      fs::create_directories(state());
      fs::permissions(state(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    ensure_state_dir();
    SCOPED_TRACE(made_before ? "made before" : "made afresh");
    testing::expect_owner_only(state());
  }
}

}  // namespace
}  // namespace orbitkeeper

namespace orbitkeeper {
namespace {

class SingleInstanceTest : public testing::TempStateTest {};

// The lock is held by this process until it exits, so a second attempt in the same process must
// wait, then fail.
TEST_F(SingleInstanceTest, SecondHolderWaitsThenGivesUp) {
  std::vector<std::string> lines;
  LogFn collect = [&](const std::string& line) { lines.push_back(line); };
  // This test process takes the machine-wide lock and keeps it until it exits.
  if (!acquire_single_instance_lock(0.5)) GTEST_SKIP() << "an agent is running on this machine";
  // The second attempt waits 0.3 s, gives up, and reports exactly one line through the given log
  // function.
  EXPECT_FALSE(acquire_single_instance_lock(0.3, collect));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Another Orbitkeeper is already running — exiting.");
}

}  // namespace
}  // namespace orbitkeeper
