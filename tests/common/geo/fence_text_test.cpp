#include "common/geo/fence_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orbitkeeper {
namespace {

struct MetresCase {
  double metres;
  std::string text;
};

TEST(FenceTextTest, WholeMetresRoundHalvesToEven) {
  const MetresCase cases[] = {{62.5, "62"}, {63.5, "64"},     {62.49, "62"}, {62.51, "63"},
                              {0.5, "0"},   {1000.5, "1000"}, {120, "120"}};
  for (const auto& c : cases) EXPECT_EQ(whole_metres(c.metres), c.text) << c.metres;
}

}  // namespace
}  // namespace orbitkeeper
