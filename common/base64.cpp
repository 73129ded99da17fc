/*
 * Encodes bytes three at a time into four alphabet characters, then pads any one or two leftover
 * bytes.
 */
#include "common/base64.h"

namespace orbitkeeper {

std::string base64_encode(const std::string& bytes) {
  static const char* alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The reserve is the padded output size: four characters for each started group of three bytes.
  out.reserve(4 * ((bytes.size() + 2) / 3));
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[value >> 18];
    out += alphabet[value >> 12 & 63];
    out += alphabet[value >> 6 & 63];
    out += alphabet[value & 63];
  }
  // One leftover byte gives two characters and "==", and two give three characters and "=". For
  // example, "ab" encodes to "YWI=".
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[value >> 18];
    out += alphabet[value >> 12 & 63];
    out += left == 2 ? alphabet[value >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace orbitkeeper
