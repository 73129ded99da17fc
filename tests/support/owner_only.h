#pragma once
// Checks that a file or folder is its owner's alone, as each system means it:
// mode 0600 (a folder 0700) on Linux; on Windows an access list of the owner
// and the system account that inherits nothing. Wine keeps no access lists,
// so there the check marks the test skipped (not run), while the test's
// other checks still count.

#include <filesystem>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "tests/windows/access_list.h"
#include "tests/windows/under_wine.h"
#endif

namespace orbitkeeper::testing {

inline void expect_owner_only(const std::filesystem::path& path) {
#ifdef _WIN32
  if (under_wine()) GTEST_SKIP() << "Wine keeps no access lists: " << path << " not checked";
  expect_owner_and_system_only(path);
#else
  namespace fs = std::filesystem;
  const auto owner_only = fs::is_directory(path) ? fs::perms::owner_all
                                                 : fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, owner_only) << path;
#endif
}

}  // namespace orbitkeeper::testing
