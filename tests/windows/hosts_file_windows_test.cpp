// The hosts-file adapter on real files: the lock file's lock as a second
// writer meets it, the section written through the synced copy and
// ReplaceFileW beside the user's own lines and line endings, and where the
// file is looked for.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "os/windows/system_tools.h"
#include "tests/windows/under_wine.h"
#include "watchdog/domain_hosts.h"
#include "watchdog/hosts_file.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class HostsFileWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("orbitkeeper-hosts-" + std::to_string(random()));
    fs::create_directories(folder_);
    hosts_ = folder_ / "hosts";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  /// The folder's entries besides the hosts file and its lock file.
  std::vector<std::string> strays() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name != "hosts" && name != "hosts.orbitkeeper-lock") found.push_back(name);
    }
    return found;
  }

  fs::path folder_;
  fs::path hosts_;
};

TEST_F(HostsFileWindowsTest, ASecondWriterIsRefusedAtOnceUntilTheFirstLetsGo) {
  const fs::path lock_path = folder_ / "hosts.orbitkeeper-lock";
  {
    HostsLock first(lock_path);
    EXPECT_EQ(bytes_of(lock_path), "0");  // never empty, so there is a first byte to lock
    const auto before = std::chrono::steady_clock::now();
    try {
      HostsLock second(lock_path);
      ADD_FAILURE() << "a second lock was taken while the first was held";
    } catch (const HostsError& e) {
      EXPECT_EQ(std::string(e.what()), "another writer holds " + lock_path.string());
    }
    // Refused rather than queued: nothing near the poll's minute was waited.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // A writer that cannot take the lock changes nothing.
    write_bytes(hosts_, "127.0.0.1 localhost\n");
    EXPECT_THROW(orbitkeeper::apply({"example.com"}, hosts_), HostsError);
    EXPECT_EQ(bytes_of(hosts_), "127.0.0.1 localhost\n");
  }
  HostsLock again(lock_path);  // released with its handle
  EXPECT_EQ(bytes_of(lock_path), "0");
}

TEST_F(HostsFileWindowsTest, TheSectionReplacesTheFileKeepingTheUsersLinesAndLineEndings) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> hosts;
    std::string after;
  } cases[] = {
      {"CR LF kept",
       "# Copyright (c) 1993-2009 Microsoft Corp.\r\n127.0.0.1 localhost\r\n::1 localhost\r\n",
       {"b.example.com", "a.example.com"},
       "# Copyright (c) 1993-2009 Microsoft Corp.\r\n127.0.0.1 localhost\r\n::1 localhost\r\n"
       "# BEGIN ORBITKEEPER DOMAINS\r\n0.0.0.0 a.example.com\r\n:: a.example.com\r\n"
       "0.0.0.0 b.example.com\r\n:: b.example.com\r\n# END ORBITKEEPER DOMAINS\r\n"},
      {"a last line without an ending", "10.0.0.5 printer.lan\r\n10.0.0.6 nas.lan", {"example.com"},
       "10.0.0.5 printer.lan\r\n10.0.0.6 nas.lan\r\n# BEGIN ORBITKEEPER DOMAINS\r\n"
       "0.0.0.0 example.com\r\n:: example.com\r\n# END ORBITKEEPER DOMAINS\r\n"},
      {"a section removed, the lines after it kept",
       "127.0.0.1 localhost\r\n# BEGIN ORBITKEEPER DOMAINS\r\n0.0.0.0 example.com\r\n"
       ":: example.com\r\n# END ORBITKEEPER DOMAINS\r\n10.0.0.5 printer.lan\r\n",
       {},
       "127.0.0.1 localhost\r\n10.0.0.5 printer.lan\r\n"},
  };
  for (const auto& c : cases) {
    write_bytes(hosts_, c.before);
    EXPECT_TRUE(orbitkeeper::apply(c.hosts, hosts_)) << c.name;
    EXPECT_EQ(bytes_of(hosts_), c.after) << c.name;
    EXPECT_FALSE(orbitkeeper::apply(c.hosts, hosts_)) << c.name << ": the same policy again writes nothing";
    EXPECT_EQ(strays(), std::vector<std::string>{}) << c.name << ": the synced copy is gone";
  }
}

// ReplaceFileW gives the replacement the replaced file's attributes; Wine's
// moves the replacement over the file as it is, so this runs on Windows only.
TEST_F(HostsFileWindowsTest, TheReplacementKeepsTheFilesAttributes) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine's ReplaceFileW does not carry the replaced file's attributes over";
  }
  write_bytes(hosts_, "127.0.0.1 localhost\r\n");
  ASSERT_TRUE(SetFileAttributesW(hosts_.wstring().c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(orbitkeeper::apply({"example.com"}, hosts_));
  const DWORD attributes = GetFileAttributesW(hosts_.wstring().c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(HostsFilePathWindows, TheSystemsFileUnlessADevelopmentRunNamesAnother) {
  _putenv_s("ORBITKEEPER_HOSTS_FILE", "");
  EXPECT_EQ(hosts_file_path(), system_root() / "System32" / "drivers" / "etc" / "hosts");
  _putenv_s("ORBITKEEPER_HOSTS_FILE", "C:\\tests\\hosts");
  EXPECT_EQ(hosts_file_path(), fs::path("C:\\tests\\hosts"));
  _putenv_s("ORBITKEEPER_HOSTS_FILE", "");
}

}  // namespace
}  // namespace orbitkeeper
