#include "os/windows/process_command_line.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

TEST(WindowsCommandLineTest, QuotesOnlyWhatTheRuntimeWouldSplitOrUnescape) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  const Case cases[] = {
      {{"schtasks", "/query", "/tn", "Orbitkeeper"}, "schtasks /query /tn Orbitkeeper"},
      {{"C:\\Program Files\\Orbitkeeper\\Orbitkeeper.exe"},
       "\"C:\\Program Files\\Orbitkeeper\\Orbitkeeper.exe\""},
      // An empty argument must still arrive as one.
      {{"tool", ""}, "tool \"\""},
      // Backslashes stand for themselves unless a quote follows them.
      {{"C:\\a\\b"}, "C:\\a\\b"},
      {{"a \"b\""}, "\"a \\\"b\\\"\""},
      {{"back\\\"slash"}, "\"back\\\\\\\"slash\""},
      // A folder with a space and a trailing backslash: doubled before the closing quote.
      {{"C:\\my folder\\"}, "\"C:\\my folder\\\\\""},
      {{"tab\there", "new\nline"}, "\"tab\there\" \"new\nline\""},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_command_line(c.argv), c.line) << c.line;
}

}  // namespace
}  // namespace orbitkeeper
