#pragma once
// Points LOCALAPPDATA and PROGRAMDATA at fresh temporary folders for one test,
// so the state folder, the system state folder and every file in them are the
// test's own.

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/environment.h"

namespace orbitkeeper::testing {

class TempStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("orbitkeeper-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_ / "local");
    std::filesystem::create_directories(root_ / "programdata");
    set_environment("LOCALAPPDATA", (root_ / "local").string());
    set_environment("PROGRAMDATA", (root_ / "programdata").string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path state() const { return root_ / "local" / "Orbitkeeper"; }
  std::filesystem::path system_state() const { return root_ / "programdata" / "Orbitkeeper"; }

  std::filesystem::path root_;
};

}  // namespace orbitkeeper::testing
