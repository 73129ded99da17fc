// The watchdog's schtasks.exe calls through a stand-in in place of the
// system's (SystemRoot pointed at the test's folder), since Wine's schtasks
// has no /query, /run or /end: the argument vector of each call, the state
// read from the query, the export written as the UTF-16 restore file, and the
// restore that hands that file back.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "common/json.h"
#include "common/platform.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_state.h"
#include "watchdog/agent_service.h"

namespace orbitkeeper {
namespace {

namespace fs = std::filesystem;

class SchtasksTest : public testing::TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    tools_ = root_ / "windows" / "System32";
    fs::create_directories(tools_);
    fs::copy_file(fs::path(executable_path()).parent_path() / ORBITKEEPER_SCHTASKS_STAND_IN,
                  tools_ / "schtasks.exe");
    wchar_t saved[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"SystemRoot", saved, MAX_PATH);
    saved_root_ = std::wstring(saved, length);
    SetEnvironmentVariableW(L"SystemRoot", (root_ / "windows").wstring().c_str());
    restore_ = root_ / "restore dir";  // a space, as in C:\ProgramData paths with one
    fs::create_directories(restore_);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"SystemRoot", saved_root_.c_str());
    TempStateTest::TearDown();
  }
  /// The stand-in prints text for calls of verb (query-xml: the export).
  void reply(const std::string& verb, const std::string& text) {
    write_text_file(tools_ / ("reply-" + verb + ".txt"), text);
  }
  void exit_code(const std::string& verb, int code) {
    write_text_file(tools_ / ("exit-" + verb + ".txt"), std::to_string(code));
  }
  std::vector<std::string> calls() {
    std::vector<std::string> lines;
    const std::string text = read_text_file(tools_ / "calls.txt").value_or("");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    fs::remove(tools_ / "calls.txt");
    return lines;
  }

  fs::path tools_;
  fs::path restore_;
  std::wstring saved_root_;
  testing::LogCapture logs;
};

TEST_F(SchtasksTest, EachStepIsItsOwnCallOfTheAgentsOrTheWatchdogsTask) {
  struct Case {
    const char* name;
    std::function<void()> step;
    const char* call;
  } cases[] = {
      {"re-enable", [&] { EXPECT_TRUE(reenable_agent("someone", logs.writer())); },
       "/change /tn Orbitkeeper /enable"},
      {"start", [&] { EXPECT_TRUE(start_agent("someone", logs.writer())); }, "/run /tn Orbitkeeper"},
      {"stop", [&] { stop_agent("someone", logs.writer()); }, "/end /tn Orbitkeeper"},
      {"remove", [&] { remove_agent(std::nullopt, logs.writer()); }, "/delete /tn Orbitkeeper /f"},
      {"remove the watchdog", [&] { remove_watchdog_registration(logs.writer()); },
       "/delete /tn OrbitkeeperWatchdog /f"},
      {"state", [&] { agent_state("someone", logs.writer()); }, "/query /tn Orbitkeeper /fo LIST"},
  };
  for (const auto& c : cases) {
    c.step();
    EXPECT_EQ(calls(), std::vector<std::string>{c.call}) << c.name;
  }
  exit_code("run", 1);
  EXPECT_FALSE(start_agent("someone", logs.writer()));
  // Task Scheduler keeps no overrides to take back.
  EXPECT_EQ(revert_agent_registration_change("someone", root_, true, logs.writer()), std::nullopt);
  calls();
  EXPECT_EQ(logs.lines(), std::vector<std::string>{});
}

TEST_F(SchtasksTest, TheStateComesFromTheQuerysStatusLine) {
  reply("query", "\r\nFolder: \\\r\nTaskName:      \\Orbitkeeper\r\nStatus:        Running\r\n");
  AgentState state = agent_state("someone", logs.writer());
  EXPECT_TRUE(state.registered && state.running);
  exit_code("query", 1);
  state = agent_state("someone", logs.writer());
  EXPECT_FALSE(state.registered || state.running);
}

TEST_F(SchtasksTest, TheExportIsKeptAsUtf16AndHandedBackToRestore) {
  // Nothing exported yet: nothing to restore from, and schtasks is not asked.
  EXPECT_FALSE(restore_agent_registration("someone", restore_, logs.writer()));
  EXPECT_EQ(calls(), std::vector<std::string>{});

  reply("query-xml", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task/>\r\n");
  back_up_agent_registration(restore_, logs.writer());
  EXPECT_EQ(calls(), std::vector<std::string>{"/query /tn Orbitkeeper /xml ONE"});
  const std::u16string xml = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task/>\r\n";
  EXPECT_EQ(read_text_file(restore_ / "agent_task.xml"),
            "\xFF\xFE" + std::string(reinterpret_cast<const char*>(xml.data()), xml.size() * 2));

  // A failed export keeps the last good one.
  exit_code("query", 1);
  back_up_agent_registration(restore_, logs.writer());
  EXPECT_TRUE(fs::exists(restore_ / "agent_task.xml"));

  const std::string file = (restore_ / "agent_task.xml").string();
  EXPECT_TRUE(restore_agent_registration("someone", restore_, logs.writer()));
  EXPECT_EQ(calls(), (std::vector<std::string>{"/query /tn Orbitkeeper /xml ONE",
                                               "/create /tn Orbitkeeper /xml " + file + " /f"}));
  exit_code("create", 3);
  EXPECT_FALSE(restore_agent_registration("someone", restore_, logs.writer()));
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{"restored scheduled task Orbitkeeper",
                                                    "could not restore Orbitkeeper from XML (exit 3)"}));
}

}  // namespace
}  // namespace orbitkeeper
