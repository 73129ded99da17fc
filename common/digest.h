#pragma once
// SHA-256, and short fingerprints made of it: enough to tell texts apart in a
// local file without keeping the texts themselves.

#include <array>
#include <string>

namespace orbitkeeper {

/// The SHA-256 of the bytes, from the operating system's adapter (libcrypto
/// on Linux, CNG on Windows). Any thread.
std::array<unsigned char, 32> sha256(const std::string& bytes);

/// The first 16 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256_hex16(const std::string& bytes);

}  // namespace orbitkeeper
