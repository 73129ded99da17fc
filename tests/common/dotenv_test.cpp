#include "common/dotenv.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

TEST(Dotenv, ParsesAssignmentsAndSkipsTheRest) {
  auto pairs = parse_dotenv(
      "# a comment\n"
      "\n"
      "ORBITKEEPER_DEMO_PASSWORD=desk-pw\n"
      "export QUOTED=\"two words\"\n"
      "SINGLE='x=y'\n"
      "  SPACED = value \r\n"
      "1BAD=x\n"
      "BAD-NAME=x\n"
      "no equals sign\n"
      "HALF=\"open\n");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"ORBITKEEPER_DEMO_PASSWORD", "desk-pw"},
      {"QUOTED", "two words"},
      {"SINGLE", "x=y"},
      {"SPACED", "value"},
      {"HALF", "\"open"},
  };
  EXPECT_EQ(pairs, expected);
}

}  // namespace
}  // namespace orbitkeeper
