#include "agent/run_guarded.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

TEST(RunGuarded, FailuresEndWithALineAndANonZeroCode) {
  struct Case {
    const char* name;
    std::function<int()> work;
    int code;
    const char* line;  // nullptr: nothing logged
  } cases[] = {
      {"returns normally", [] { return 0; }, 0, nullptr},
      {"returns its own code", [] { return 3; }, 3, nullptr},
      {"throws a standard failure", []() -> int { throw std::runtime_error("could not open x"); },
       EXIT_FAILED, "scan loop failed: could not open x — exiting."},
      {"throws something else", []() -> int { throw 42; }, EXIT_FAILED,
       "scan loop failed: unknown failure — exiting."},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    EXPECT_EQ(run_guarded("scan loop", c.work, log.writer()), c.code) << c.name;
    if (c.line == nullptr) {
      EXPECT_TRUE(log.lines().empty()) << c.name;
    } else {
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << c.name;
    }
  }
}

}  // namespace
}  // namespace orbitkeeper
