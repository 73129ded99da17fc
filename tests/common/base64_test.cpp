#include "common/base64.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

TEST(Base64Test, EncodesWithPaddingAndWithoutLineBreaks) {
  struct Case {
    std::string bytes;
    std::string encoded;
  };
  const Case cases[] = {
      // The test vectors of RFC 4648, section 10: every length of the last group.
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // Bytes above 127 are not sign-extended into the neighbouring digits.
      {std::string("\xff\xfe\xfd\x80", 4), "//79gA=="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.encoded) << c.bytes.size() << " bytes";
  }
  // Long input stays on one line (a MIME encoder would break it at 76).
  std::string long_encoded;
  for (int i = 0; i < 40; ++i) long_encoded += "YWFh";
  EXPECT_EQ(base64_encode(std::string(120, 'a')), long_encoded);
}

}  // namespace
}  // namespace orbitkeeper
