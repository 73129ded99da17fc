#include "agent/covers/pages/line_banks.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

std::size_t index_in(const LineBank& bank, std::string_view line) {
  const auto it = std::find(bank.lines.begin(), bank.lines.end(), line);
  EXPECT_NE(it, bank.lines.end()) << line;
  return static_cast<std::size_t>(it - bank.lines.begin());
}

TEST(LineBanks, RotateInOrderAndWrapWithoutDisturbingEachOther) {
  ASSERT_EQ(BLOCK_LINES.lines.size(), 6u);
  // Positions are process-wide, so the walk starts wherever earlier tests left it.
  const std::size_t start = index_in(BLOCK_LINES, next_line(BLOCK_LINES));
  for (std::size_t step = 1; step <= 6; ++step) {
    if (step == 3) next_line(TIME_LIMIT_LINES);
    EXPECT_EQ(next_line(BLOCK_LINES), BLOCK_LINES.lines[(start + step) % 6]) << "step " << step;
  }
}

TEST(LineBanks, BankFollowsTheReasonTag) {
  EXPECT_EQ(&line_bank_for("time limit: Social media"), &TIME_LIMIT_LINES);
  EXPECT_EQ(&line_bank_for("mission: Write the report"), &MISSION_STRAY_LINES);
  EXPECT_EQ(&line_bank_for("text: 'casino'"), &BLOCK_LINES);
  EXPECT_EQ(&line_bank_for("Blocked website: example.com"), &BLOCK_LINES);
  EXPECT_EQ(&line_bank_for(std::nullopt), &BLOCK_LINES);
  // The prefix must be whole: "time limit:" without its blank is another tag.
  EXPECT_EQ(&line_bank_for("time limit:x"), &BLOCK_LINES);
}

}  // namespace
}  // namespace orbitkeeper
