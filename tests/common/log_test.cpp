#include "common/log.h"

#include <regex>

#include <gtest/gtest.h>

#include "common/paths.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class LogTest : public testing::TempStateTest {};

TEST_F(LogTest, LineHasLocalTimeStamp) {
  EXPECT_TRUE(std::regex_match(format_log_line("hello"),
                               std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] hello)")));
}

TEST_F(LogTest, TurnsOverOnlyAboveTheLimit) {
  ensure_state_dir();
  fs::path older = log_path();
  older += ".1";
  for (auto extra : {0, 1}) {
    std::error_code ec;
    fs::remove(older, ec);
    write_text_file(log_path(), std::string(LOG_MAX_BYTES + extra, 'x'));
    log("next");
    bool turned = fs::exists(older);
    EXPECT_EQ(turned, extra == 1) << "size limit + " << extra;
    auto size = fs::file_size(log_path());
    if (turned) {
      EXPECT_EQ(fs::file_size(older), LOG_MAX_BYTES + 1);
      EXPECT_LT(size, 100u);
    } else {
      EXPECT_GT(size, LOG_MAX_BYTES);
    }
  }
}

TEST_F(LogTest, NeverFailsWithoutStateFolder) {
  log("lost line");  // no state folder: nothing is written and nothing throws
  EXPECT_FALSE(fs::exists(log_path()));
}

}  // namespace
}  // namespace orbitkeeper
