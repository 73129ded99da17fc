// The hosts-file section applied to real files under the lock, and reconciled
// with the polls, flushing systemd-resolved's cache after a change.

#include "watchdog/domain_hosts.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/fakes/fake_clock.h"
#include "tests/support/fake_tools.h"
#include "tests/support/log_capture.h"
#include "tests/watchdog/hosts_samples.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;
using namespace testing::hosts_samples;

class HostsFileTest : public testing::FakeToolsTest {
 protected:
  void SetUp() override {
    FakeToolsTest::SetUp();
    hosts_ = root_ / "etc" / "hosts";
    fs::create_directories(hosts_.parent_path());
    write_text_file(hosts_, USER_LINES);
  }
  std::string content() const { return read_text_file(hosts_).value_or("<missing>"); }
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hosts_.parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path hosts_;
};

TEST_F(HostsFileTest, ApplyWritesOnlyOnChangeAndKeepsTheMode) {
  ::chmod(hosts_.c_str(), 0444);  // a read-only hosts file is still replaced whole
  EXPECT_TRUE(orbitkeeper::apply({"example.com"}, hosts_));
  EXPECT_EQ(content(), USER_LINES + SECTION_LF);
  struct stat info{};
  ASSERT_EQ(::stat(hosts_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  EXPECT_FALSE(orbitkeeper::apply({"example.com"}, hosts_));
  EXPECT_TRUE(orbitkeeper::apply({}, hosts_));
  EXPECT_EQ(content(), USER_LINES);
  // Only the lock file stays beside it; no temporary file is left behind.
  EXPECT_EQ(folder(), (std::vector<std::string>{"hosts", "hosts.orbitkeeper-lock"}));
}

TEST_F(HostsFileTest, RefusalsLeaveTheFileAlone) {
  const fs::path real = root_ / "real-hosts";
  write_text_file(real, USER_LINES);
  fs::remove(hosts_);
  fs::create_symlink(real, hosts_);
  try {
    orbitkeeper::apply({"example.com"}, hosts_);
    ADD_FAILURE() << "a link was written through";
  } catch (const HostsError& e) {
    EXPECT_STREQ(e.what(), "Hosts path must be a regular file");
  }
  EXPECT_EQ(read_text_file(real), USER_LINES);

  fs::remove(hosts_);
  write_text_file(hosts_, USER_LINES);
  HostsLock other_writer(hosts_.string() + ".orbitkeeper-lock");
  EXPECT_THROW(orbitkeeper::apply({"example.com"}, hosts_), HostsError);
  EXPECT_EQ(content(), USER_LINES);
}

class ReconcileTest : public HostsFileTest {
 protected:
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  testing::LogCapture logs;
  DomainHosts domains{clock, logs.writer(), hosts_};
  void SetUp() override {
    HostsFileTest::SetUp();
    domains = DomainHosts(clock, logs.writer(), hosts_);
    fake_tool("resolvectl", "exit 0");
  }
  static Json rules(bool active, std::vector<std::string> hosts) {
    return Json::array({{{"name", "r"}, {"activeNow", active}, {"effectiveBlockedDomains", hosts}}});
  }
};

TEST_F(ReconcileTest, FailedPollKeepsTheSectionForItsLeaseOnly) {
  EXPECT_TRUE(domains.reconcile(rules(true, {"example.com"}), false));
  EXPECT_EQ(content(), USER_LINES + SECTION_LF);
  clock->advance(120);
  EXPECT_TRUE(domains.reconcile(std::nullopt, false));
  EXPECT_EQ(content(), USER_LINES + SECTION_LF);
  // Six minutes after the last good poll; a wall clock set back meanwhile
  // does not lengthen the lease.
  clock->jump_wall(-3600);
  clock->advance(240);
  EXPECT_TRUE(domains.reconcile(std::nullopt, false));
  EXPECT_EQ(content(), USER_LINES);
}

TEST_F(ReconcileTest, FailedPollWithoutAnEarlierSuccessRemovesTheSection) {
  write_text_file(hosts_, USER_LINES + SECTION_LF);
  EXPECT_TRUE(domains.reconcile(std::nullopt, false));
  EXPECT_EQ(content(), USER_LINES);
}

TEST_F(ReconcileTest, OnlyActiveRulesCountAndClearingWins) {
  Json list = rules(false, {"off.example.com"});
  list.push_back(rules(true, {"example.com"})[0]);
  EXPECT_TRUE(domains.reconcile(list, false));
  EXPECT_EQ(content(), USER_LINES + SECTION_LF);
  EXPECT_TRUE(domains.reconcile(list, true));
  EXPECT_EQ(content(), USER_LINES);
}

TEST_F(ReconcileTest, FlushIsOwedUntilItSucceeds) {
  fake_tool("resolvectl", "exit 1");
  EXPECT_FALSE(domains.reconcile(rules(true, {"example.com"}), false));
  EXPECT_EQ(content(), USER_LINES + SECTION_LF);  // written; only the flush failed
  EXPECT_EQ(logs.count("Domain hosts policy failed: resolvectl flush-caches failed (exit 1)"), 1);
  fake_tool("resolvectl", "exit 0");
  // Nothing changes in the file, but the owed flush runs now.
  EXPECT_TRUE(domains.reconcile(rules(true, {"example.com"}), false));
  EXPECT_EQ(arguments_of("resolvectl"), std::vector<std::string>{"flush-caches"});
  EXPECT_EQ(logs.count("Domain hosts policy applied: 1 hostnames"), 1);
  // Clearing a file without a section changes nothing and flushes nothing.
  write_text_file(hosts_, USER_LINES);
  fs::remove(bin_ / "resolvectl.args");
  EXPECT_TRUE(domains.reconcile(std::nullopt, true));
  EXPECT_FALSE(fs::exists(bin_ / "resolvectl.args"));
}

TEST_F(ReconcileTest, AResolverThatIsNotRunningHasNothingToFlush) {
  struct Case {
    const char* name;
    const char* says;  ///< on standard error, with exit status 1; nullptr: no resolvectl at all
    bool nothing_to_flush;
  } cases[] = {
      {"no resolvectl", nullptr, true},
      {"no system bus", "sd_bus_open_system: No such file or directory", true},
      {"nothing provides resolved's name",
       "Failed to flush caches: The name org.freedesktop.resolve1 was not provided by any .service "
       "files",
       true},
      {"resolved's unit not enabled",
       "Failed to flush caches: Unit dbus-org.freedesktop.resolve1.service not found.", true},
      {"refused", "Failed to flush caches: Access denied", false},
  };
  for (const auto& c : cases) {
    fs::remove(bin_ / "resolvectl");
    fs::remove(bin_ / "resolvectl.args");
    if (c.says != nullptr) {
      fake_tool("resolvectl", std::string("echo '") + c.says + "' >&2\nexit 1");
      fakes_before_system_tools();
    } else {
      only_fake_tools();
    }
    write_text_file(hosts_, USER_LINES);
    DomainHosts fresh(clock, logs.writer(), hosts_);
    logs.clear();
    EXPECT_EQ(fresh.reconcile(rules(true, {"example.com"}), false), c.nothing_to_flush) << c.name;
    EXPECT_EQ(content(), USER_LINES + SECTION_LF) << c.name;
    EXPECT_EQ(logs.count("Domain hosts policy applied: 1 hostnames"), c.nothing_to_flush ? 1 : 0)
        << c.name;
    if (!c.nothing_to_flush) {
      const std::string failed = "Domain hosts policy failed: resolvectl flush-caches failed";
      EXPECT_EQ(logs.count(failed + " (exit 1): " + c.says), 1);
    }
    // Only a real failure leaves a flush owed, to be tried again at the next poll.
    fs::remove(bin_ / "resolvectl.args");
    fresh.reconcile(rules(true, {"example.com"}), false);
    EXPECT_EQ(fs::exists(bin_ / "resolvectl.args"), !c.nothing_to_flush) << c.name;
  }
}

TEST_F(ReconcileTest, RefusedPolicyIsLoggedAndChangesNothing) {
  write_text_file(hosts_, "127.0.0.1 example.com\n");
  EXPECT_FALSE(domains.reconcile(rules(true, {"example.com"}), false));
  EXPECT_EQ(content(), "127.0.0.1 example.com\n");
  EXPECT_EQ(logs.count(std::string("Domain hosts policy failed: ") + USER_OWNED), 1);
}

TEST_F(ReconcileTest, InvalidNamesAreLeftOutAndNamedOnceWhileTheyStay) {
  // r1 blocks a good name; r2 holds a typo and an entry that is not text.
  auto two_rules = [](bool r1_active) {
    return Json::array(
        {{{"name", "r1"}, {"activeNow", r1_active}, {"effectiveBlockedDomains", {"example.com"}}},
         {{"name", "r2"},
          {"activeNow", true},
          {"effectiveBlockedDomains", {"Typo.example.com", 7}}}});
  };
  const std::string typo =
      "Domain hosts policy leaves out an invalid hostname: \"Typo.example.com\"";
  const std::string number = "Domain hosts policy leaves out an invalid hostname: 7";
  EXPECT_TRUE(domains.reconcile(two_rules(true), false));
  EXPECT_EQ(content(), USER_LINES + SECTION_LF);
  EXPECT_TRUE(domains.reconcile(two_rules(true), false));
  // r1 ends: its name leaves the file while r2 still holds the typo.
  EXPECT_TRUE(domains.reconcile(two_rules(false), false));
  EXPECT_EQ(content(), USER_LINES);
  EXPECT_EQ(logs.count(typo), 1);
  EXPECT_EQ(logs.count(number), 1);
  // A typo that leaves the policy and comes back is named again.
  EXPECT_TRUE(domains.reconcile(rules(true, {"example.com"}), false));
  EXPECT_TRUE(domains.reconcile(two_rules(false), false));
  EXPECT_EQ(logs.count(typo), 2);
}

}  // namespace
}  // namespace orbitkeeper
