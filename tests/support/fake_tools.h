#pragma once
// Stands shell scripts of the test's own in for the system tools the code
// under test runs (systemctl, nmcli): a folder of them goes in front of PATH
// for one test, and each script notes the arguments it was called with.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/json.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper::testing {

class FakeToolsTest : public TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    bin_ = root_ / "bin";
    std::filesystem::create_directories(bin_);
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    fakes_before_system_tools();
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    TempStateTest::TearDown();
  }

  /// Installs a tool named name running the shell script body, after noting
  /// its arguments (one a line) for arguments_of.
  void fake_tool(const std::string& name, const std::string& body) {
    const std::filesystem::path tool = bin_ / name;
    write_text_file(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + tool.string() + ".args'\n" + body + "\n");
    ::chmod(tool.c_str(), 0755);
  }
  /// The arguments the last call of the tool was given; empty when never called.
  std::vector<std::string> arguments_of(const std::string& name) const {
    std::vector<std::string> args;
    const std::string text = read_text_file(bin_ / (name + ".args")).value_or("");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      args.push_back(text.substr(start, end - start));
    }
    return args;
  }
  /// Leaves only the fake tools on PATH, so a tool without a fake is missing.
  void only_fake_tools() { setenv("PATH", bin_.c_str(), 1); }
  /// The fake tools first, then the system's (as after SetUp).
  void fakes_before_system_tools() { setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1); }

  std::filesystem::path bin_;

 private:
  std::string saved_path_;
};

}  // namespace orbitkeeper::testing
