// SHA-256 against published vectors, through whichever backend the build
// links, and the short fingerprint made from it.

#include "common/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace orbitkeeper {
namespace {

std::string hex(const std::array<unsigned char, 32>& digest) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

TEST(Sha256, MatchesPublishedVectors) {
  struct Case {
    const char* name;
    std::string input;
    const char* digest;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million times a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"bytes around a NUL", std::string("\0\xff\0", 3),
       "2c8d07cd986f58eb210bd800133d6645c7340c59865377c8ea431cebca0b3113"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.name;
}

TEST(Sha256, ShortFingerprintIsTheFirstSixteenHexDigits) {
  struct Case {
    std::string text;
    const char* fingerprint;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e, \xe4\xb8\x96\xe7\x95\x8c",
       "49837434716aa6f6"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256_hex16(c.text), c.fingerprint) << c.text;
}

}  // namespace
}  // namespace orbitkeeper
