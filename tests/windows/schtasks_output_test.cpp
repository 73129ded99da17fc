// schtasks.exe's answers as the watchdog reads them: the agent task's state
// from samples of the LIST query's output, and the XML export rewritten as
// the UTF-16 file a restore hands back to it.

#include "os/windows/schtasks_output.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

// `schtasks /query /tn Orbitkeeper /fo LIST` on Windows, with its CR LF endings.
std::string list_output(const std::string& status) {
  return "\r\nFolder: \\\r\nHostName:      DESKTOP-7Q2K1LM\r\nTaskName:      \\Orbitkeeper\r\n"
         "Next Run Time: N/A\r\nStatus:        " + status + "\r\nLogon Mode:    Interactive only\r\n\r\n";
}

TEST(TaskStateFromList, TheStatusLineTellsRunningAndAFailedQueryNothing) {
  struct Case {
    const char* name;
    ProcessResult query;
    bool registered, running;
  } cases[] = {
      {"running", {true, 0, list_output("Running")}, true, true},
      {"ready", {true, 0, list_output("Ready")}, true, false},
      {"disabled", {true, 0, list_output("Disabled")}, true, false},
      {"status in other letters", {true, 0, "TaskName: \\Orbitkeeper\r\nSTATUS: RUNNING\r\n"}, true, true},
      {"only the first status line counts",
       {true, 0, "Status: Ready\r\nStatus: Running\r\n"}, true, false},
      {"a line that only mentions running", {true, 0, "Comment: keeps running\r\n"}, true, false},
      {"no status line", {true, 0, ""}, true, false},
      {"no such task", {true, 1, "ERROR: The system cannot find the file specified.\r\n"}, false, false},
      {"could not be run", {false, -1, ""}, false, false},
  };
  for (const auto& c : cases) {
    const AgentState state = task_state_from_list(c.query);
    EXPECT_EQ(state.registered, c.registered) << c.name;
    EXPECT_EQ(state.running, c.running) << c.name;
  }
}

std::string utf16_file(const std::u16string& text) {
  return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

TEST(TaskXmlFile, TheExportBecomesUtf16WithAByteOrderMark) {
  const std::u16string xml = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task><Author>Jos\u00e9</Author></Task>\r\n";
  struct Case {
    const char* name;
    std::string exported;
    std::string file;
  } cases[] = {
      {"UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task><Author>Jos\xC3\xA9</Author></Task>\r\n",
       utf16_file(xml)},
      {"UTF-16 already", utf16_file(xml), utf16_file(xml)},
      {"the OEM code page (437 here)",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task><Author>Jos\x82</Author></Task>\r\n",
       utf16_file(xml)},
      {"blank", " \r\n", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(task_xml_file(c.exported), c.file) << c.name;
}

}  // namespace
}  // namespace orbitkeeper
