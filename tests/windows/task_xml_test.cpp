// The task definitions as schtasks.exe reads them: the expected documents in
// task_xml/ byte for byte after decoding the UTF-16, and the pieces that fill
// them in.

#include "os/windows/task_xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "os/windows/wide_text.h"

namespace orbitkeeper {
namespace {

std::string expected_document(const std::string& name) {
  std::ifstream in(std::string(ORBIT_TASK_XML_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes as UTF-8 text, after checking the mark and that every character
// took its UTF-16 unit (or pair).
std::string decoded(const std::string& bytes) {
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "no UTF-16 little-endian byte-order mark";
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::wstring wide;
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return narrow(wide);
}

TEST(TaskXml, DocumentsMatchTheExpectedOnesByteForByte) {
  struct Case {
    const char* file;
    std::string xml;
  } cases[] = {
      // Every character the escaping knows, and a single quote it leaves.
      {"agent_escaped.xml", agent_task_xml(task_user("CORP&<Co>", "O'Neil \"Q\""),
                                           "\"C:\\Program Files\\Tom & Jerry's\\Orbitkeeper.exe\"")},
      {"agent_bare_user.xml", agent_task_xml(task_user("", "ann"), "\"C:\\Orbitkeeper\\Orbitkeeper.exe\"")},
      {"watchdog.xml", watchdog_task_xml("\"C:\\Program Files\\Tom & Jerry's\\OrbitkeeperWatchdog.exe\" "
                                         "--name \"<x>\"")},
  };
  for (const auto& c : cases) {
    const std::string expected = expected_document(c.file);
    ASSERT_FALSE(expected.empty()) << c.file;
    EXPECT_EQ(decoded(task_file_bytes(c.xml)), expected) << c.file;
  }
}

TEST(TaskXml, TextBeyondAsciiTakesItsUtf16Units) {
  // "Zoë" and a character outside the basic plane, as a surrogate pair.
  EXPECT_EQ(task_file_bytes("Zo\xC3\xAB \xF0\x9F\x8C\x99"),
            std::string("\xFF\xFEZ\0o\0\xEB\0 \0\x3C\xD8\x19\xDF", 14));
}

TEST(TaskXml, CommandLinesSplitIntoCommandAndArguments) {
  struct Case {
    const char* line;
    TaskCommand split;
  } cases[] = {
      {"\"C:\\Program Files\\Orbitkeeper\\Orbitkeeper.exe\"", {"C:\\Program Files\\Orbitkeeper\\Orbitkeeper.exe", ""}},
      {"  \"C:\\A B\\w.exe\"   --watchdog  ", {"C:\\A B\\w.exe", "--watchdog"}},
      {"C:\\Orbit\\pythonw.exe C:\\Orbit\\main.py --dev", {"C:\\Orbit\\pythonw.exe", "C:\\Orbit\\main.py --dev"}},
      {"C:\\Orbit\\Orbitkeeper.exe", {"C:\\Orbit\\Orbitkeeper.exe", ""}},
      {"\"C:\\unclosed quote", {"C:\\unclosed quote", ""}},
  };
  for (const auto& c : cases) {
    const TaskCommand split = split_command_line(c.line);
    EXPECT_EQ(split.command, c.split.command) << c.line;
    EXPECT_EQ(split.arguments, c.split.arguments) << c.line;
  }
}

TEST(TaskXml, UserAndEscaping) {
  EXPECT_EQ(task_user("CORP", "ann"), "CORP\\ann");
  EXPECT_EQ(task_user("", "ann"), "ann");
  EXPECT_EQ(task_user("", "\\\\ann"), "ann");
  // "&" goes first, or the entities made after it would be escaped twice.
  EXPECT_EQ(task_xml_escaped("a&b<c>d\"e'f&amp;"), "a&amp;b&lt;c&gt;d&quot;e'f&amp;amp;");
}

}  // namespace
}  // namespace orbitkeeper
