/*
 * Spells the first 8 digest bytes as two hex digits each, high nibble first, giving 16 characters.
 */
#include "common/digest.h"

namespace orbitkeeper {

std::string sha256_hex16(const std::string& bytes) {
  const auto digest = sha256(bytes);
  static const char* hex = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  return out;
}

}  // namespace orbitkeeper
