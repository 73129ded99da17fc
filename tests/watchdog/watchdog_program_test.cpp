// The watchdog program run whole, one pass at a time, against the development
// service: the guard it publishes and the hosts-file section it keeps, and
// how it fails closed when the service is down or refuses the session.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "common/paths.h"
#include "common/platform.h"
#include "tests/devserver/devserver_process.h"
#include "tests/support/fake_tools.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;
using devserver::testing::DevServerProcess;

const std::string USER_LINES = "127.0.0.1\tlocalhost\r\n# my printer\r\n10.0.0.7 printer.lan  \r\n";
const std::string CASINO_SECTION =
    "# BEGIN ORBITKEEPER DOMAINS\r\n0.0.0.0 casino.example\r\n:: casino.example\r\n"
    "0.0.0.0 www.casino.example\r\n:: www.casino.example\r\n# END ORBITKEEPER DOMAINS\r\n";

class WatchdogProgramTest : public testing::FakeToolsTest {
 protected:
  void SetUp() override {
    FakeToolsTest::SetUp();
    ASSERT_GT(service_.port(), 0) << service_.output();
    url_ = "http://127.0.0.1:" + std::to_string(service_.port());
    hosts_ = root_ / "hosts";
    write_text_file(hosts_, USER_LINES);
    setenv("ORBITKEEPER_HOSTS_FILE", hosts_.c_str(), 1);
    // The agent's unit reads as enabled and running, so the pass leaves it be.
    fake_tool("systemctl", "exit 0");
    set_rule(true);
    auto login = client().Post("/auth/login", R"({"email": "demo@orbitkeeper.test", "password": "pw"})",
                               "application/json");
    ASSERT_TRUE(login && login->status == 200);
    ensure_state_dir();
    write_text_file(session_path(), dump_ascii({{"token", parse_json(login->body)->at("token")}}));
  }
  void TearDown() override {
    unsetenv("ORBITKEEPER_HOSTS_FILE");
    FakeToolsTest::TearDown();
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", service_.port()); }
  void set_rule(bool enabled) {
    Json body = {{"email", "demo@orbitkeeper.test"},
                 {"rules", {{{"name", "Casino"}, {"enabled", enabled},
                             {"blockedDomains", {"casino.example"}}}}}};
    auto reply = client().Post("/__scenario/rules", body.dump(), "application/json");
    ASSERT_TRUE(reply && reply->status == 200);
  }
  void fault(int status) {
    Json body = {{"path", "/rules"}, {"status", status}};
    auto reply = client().Post("/__scenario/faults", body.dump(), "application/json");
    ASSERT_TRUE(reply && reply->status == 200);
  }
  /// Runs one pass; the program's output.
  std::string run_once(const std::string& url) {
    ProcessResult run = run_process({ORBITKEEPER_WATCHDOG, "--once", "--server", url}, 60);
    EXPECT_TRUE(run.ran);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }
  Json guard() { return read_guard_raw().value_or(Json()); }
  std::string hosts() { return read_text_file(hosts_).value_or("<missing>"); }

  DevServerProcess service_{{"--port", "0", "--demo-password", "pw", "--scenario"}};
  std::string url_;
  fs::path hosts_;
};

TEST_F(WatchdogProgramTest, PublishesTheGuardAndTheSectionAndTakesThemBack) {
  std::string out = run_once(url_);
  Json published = guard();
  EXPECT_EQ(published["anyRuleActive"], true) << out;
  EXPECT_EQ(published["activeRules"], Json::array({"Casino"}));
  EXPECT_EQ(published["ttlSeconds"], 60);
  EXPECT_EQ(published["watchdogVersion"], "dev");
  EXPECT_EQ(published["watchdogExecutable"], fs::canonical(ORBITKEEPER_WATCHDOG).string());
  EXPECT_EQ(hosts(), USER_LINES + CASINO_SECTION);
  EXPECT_NE(out.find("] watchdog: started (build dev)"), std::string::npos) << out;
  EXPECT_NE(out.find("watchdog: --once: console user="), std::string::npos) << out;
  // The agent's unit was asked after, in the user's own service manager.
  EXPECT_EQ(arguments_of("systemctl")[0], "--user");

  set_rule(false);
  run_once(url_);
  EXPECT_EQ(guard()["anyRuleActive"], false);
  EXPECT_EQ(guard()["activeRules"], Json::array());
  EXPECT_EQ(hosts(), USER_LINES);  // byte for byte
}

TEST_F(WatchdogProgramTest, FailsClosed) {
  // No service at all: the port of one that has stopped.
  int closed_port = 0;
  {
    DevServerProcess gone({"--port", "0"});
    closed_port = gone.port();
  }
  struct Case {
    const char* name;
    int status;  ///< injected on /rules; 0: the service is down; -1: logged out
    std::optional<std::string> reason;  ///< the guard's reason, or nullopt: guard left as it was
  } cases[] = {
      {"service down", 0, std::nullopt},
      {"server error", 503, std::nullopt},
      {"unauthorised", 401, "session rejected"},
      {"forbidden", 403, "session rejected"},
      {"logged out", -1, "not logged in"},
  };
  for (const auto& c : cases) {
    run_once(url_);
    ASSERT_EQ(hosts(), USER_LINES + CASINO_SECTION) << c.name;
    const std::string before = read_text_file(guard_path()).value_or("");
    if (c.status > 0) fault(c.status);
    if (c.status == -1) fs::rename(session_path(), root_ / "session.json");
    std::string out = run_once(c.status == 0 ? "http://127.0.0.1:" + std::to_string(closed_port) : url_);
    if (c.reason) {
      EXPECT_EQ(guard()["anyRuleActive"], false) << c.name;
      EXPECT_EQ(guard()["reason"], *c.reason) << c.name;
    } else {
      // Nothing written: the old guard ages into staleness and then reads as active.
      EXPECT_EQ(read_text_file(guard_path()).value_or(""), before) << c.name;
      EXPECT_NE(out.find("guard refresh failed (leaving previous state to go stale): "), std::string::npos)
          << c.name << "\n" << out;
    }
    // A fresh process has no lease to keep the section for.
    EXPECT_EQ(hosts(), USER_LINES) << c.name;
    if (c.status == -1) fs::rename(root_ / "session.json", session_path());
  }
}

TEST_F(WatchdogProgramTest, ClearDomainHostsRemovesOnlyTheSection) {
  run_once(url_);
  ASSERT_EQ(hosts(), USER_LINES + CASINO_SECTION);
  ProcessResult run = run_process({ORBITKEEPER_WATCHDOG, "--clear-domain-hosts"}, 30);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(hosts(), USER_LINES);
  write_text_file(hosts_, "# BEGIN ORBITKEEPER DOMAINS\n");  // broken by hand
  run = run_process({ORBITKEEPER_WATCHDOG, "--clear-domain-hosts"}, 30);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Domain hosts policy failed: Malformed Orbitkeeper hosts section"),
            std::string::npos)
      << run.output;
}

TEST_F(WatchdogProgramTest, WithoutTheManagedMarkerTheLoopDoesNotStart) {
  ProcessResult run = run_process({ORBITKEEPER_WATCHDOG, "--server", url_}, 30);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("watchdog: no managed install marker — nothing to watch, exiting"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(guard_path()));
}

// The user's files as the watchdog, running as root, takes them: anything but
// a regular file of the user's own within the size bound is unreadable, which
// reads as a missing file does, and nothing the user puts there stalls a pass.
class WatchdogUserFilesTest : public testing::FakeToolsTest {
 protected:
  void SetUp() override {
    FakeToolsTest::SetUp();
    fake_tool("systemctl", "exit 0");
    write_text_file(root_ / "hosts", "127.0.0.1 localhost\n");
    setenv("ORBITKEEPER_HOSTS_FILE", (root_ / "hosts").c_str(), 1);
    ensure_state_dir();
  }
  void TearDown() override {
    unsetenv("ORBITKEEPER_HOSTS_FILE");
    FakeToolsTest::TearDown();
  }
  /// One pass against a service that is not there. A pass that blocks is
  /// ended at the time-out and reads as not run.
  ProcessResult run_once() {
    return run_process({ORBITKEEPER_WATCHDOG, "--once", "--server", "http://127.0.0.1:1"}, 20);
  }
  std::string guard_reason() { return json_string(read_guard_raw().value_or(Json()), "reason").value_or(""); }
};

TEST_F(WatchdogUserFilesTest, AnythingButTheUsersOwnSmallFileIsUnreadable) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const Json& content)> make;
    bool readable;
    bool needs_root;  ///< to give a file to someone else
  } cases[] = {
      {"the user's own file", [](const fs::path& file, const Json& content) { write_text_file(file, content.dump()); },
       true, false},
      {"a FIFO", [](const fs::path& file, const Json&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false,
       false},
      {"a link to /dev/zero", [](const fs::path& file, const Json&) { fs::create_symlink("/dev/zero", file); },
       false, false},
      {"a link to another user's file",
       [&](const fs::path& file, const Json& content) {
         const fs::path theirs = root_ / ("theirs-" + file.filename().string());
         write_text_file(theirs, content.dump(), /*owner_only=*/true);
         if (root) {
           ASSERT_EQ(::chown(theirs.c_str(), 65534, -1), 0);
         }
         fs::create_symlink(theirs, file);
       },
       false, false},
      {"someone else's file",
       [](const fs::path& file, const Json& content) {
         write_text_file(file, content.dump());
         ASSERT_EQ(::chown(file.c_str(), 65534, -1), 0);
       },
       false, true},
      {"a file over 64 KB",
       [](const fs::path& file, const Json& content) {
         Json padded = content;
         padded["padding"] = std::string(64 * 1024, ' ');
         write_text_file(file, padded.dump());
       },
       false, false},
      {"a folder", [](const fs::path& file, const Json&) { fs::create_directories(file); }, false, false},
  };
  for (const auto& c : cases) {
    if (c.needs_root && !root) continue;  // only root can give a file away
    // A request long due: a readable one is carried out (without the
    // marker, at its unlock time).
    fs::remove_all(disable_request_path());
    c.make(disable_request_path(), {{"requested_at", 0}, {"unlock_at", 0}});
    ProcessResult run = run_once();
    ASSERT_TRUE(run.ran) << c.name << ": the pass did not end";
    EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.output;
    EXPECT_EQ(run.output.find("Teardown complete") != std::string::npos, c.readable) << c.name << "\n"
                                                                                      << run.output;
    fs::remove_all(disable_request_path());

    // A session: a readable token is used for a guard poll (which fails
    // here); an unreadable one is no session.
    fs::remove_all(session_path());
    fs::remove(guard_path());
    c.make(session_path(), {{"token", "their-token"}});
    run = run_once();
    ASSERT_TRUE(run.ran) << c.name << ": the pass did not end";
    EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.output;
    EXPECT_EQ(run.output.find("guard refresh failed") != std::string::npos, c.readable) << c.name;
    EXPECT_EQ(guard_reason(), c.readable ? "" : "not logged in") << c.name;
    fs::remove_all(session_path());
  }
}

TEST_F(WatchdogUserFilesTest, AStateFolderThatIsALinkIsNoStateFolder) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  write_text_file(elsewhere / "disable_request.json", R"({"requested_at": 0, "unlock_at": 0})");
  write_text_file(elsewhere / "session.json", R"({"token": "their-token"})");
  fs::remove_all(state());
  fs::create_symlink(elsewhere, state());
  ProcessResult run = run_once();
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(run.output.find("Teardown"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(elsewhere / "disable_request.json"));
  EXPECT_EQ(guard_reason(), "no interactive user");
  EXPECT_NE(run.output.find("state_dir=none"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace orbitkeeper
