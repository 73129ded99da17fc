/*
 * Checks that read_logo_data_uri wraps a file's bytes as a base64 PNG data address and gives an
 * empty string for a missing path or a folder. Also checks that brand_html escapes its tagline and
 * leaves out the kp-tagline element when no tagline is given.
 */
#include "agent/covers/pages/brand.h"

#include <fstream>

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

TEST(Brand, LogoDataAddressCarriesTheFileOrNothing) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "brand_test";
  std::filesystem::create_directories(folder);
  const auto file = folder / "logo.png";
  // The explicit length of 9 keeps the final zero byte that a plain literal would stop at. Nine
  // bytes encode to twelve base64 characters with no padding.
  std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0", 9);

  EXPECT_EQ(read_logo_data_uri(file), "data:image/png;base64,iVBORw0KGgoA");
  EXPECT_EQ(read_logo_data_uri(folder / "missing.png"), "");
  EXPECT_EQ(read_logo_data_uri(folder), "");
}

TEST(Brand, TaglineIsEscapedAndOptional) {
  const std::string with = brand_html("<b>Stay</b> & go");
  EXPECT_NE(with.find("&lt;b&gt;Stay&lt;/b&gt; &amp; go"), std::string::npos);
  EXPECT_EQ(brand_html().find("kp-tagline"), std::string::npos);
}

}  // namespace
}  // namespace orbitkeeper
