#pragma once
// orbitkeeperctl.exe as an install has it: copied into a folder of the
// test's own with an OrbitkeeperWatchdog.exe beside it (the control tool
// registers the watchdog it finds there and never runs it), and run there.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform.h"
#include "os/windows/wide_text.h"
#include "tests/support/console_lines.h"

namespace orbitkeeper::testing {

/// Makes the folder; the control tool's path in it.
inline std::filesystem::path make_program_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path ctl = folder / "orbitkeeperctl.exe";
  std::filesystem::copy_file(ORBITKEEPER_CTL, ctl, std::filesystem::copy_options::overwrite_existing);
  std::ofstream(folder / "OrbitkeeperWatchdog.exe") << "";
  return ctl;
}

inline ProcessResult run_ctl(const std::filesystem::path& ctl, const std::vector<std::string>& args) {
  std::vector<std::string> argv{narrow(ctl.wstring())};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult run = run_process(argv, 60, /*with_errors=*/true);
  EXPECT_TRUE(run.ran);
  run.output = console_lines(run.output);
  return run;
}

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orbitkeeper::testing
