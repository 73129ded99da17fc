#pragma once
// Short SHA-256 fingerprints: enough to tell texts apart in a local file
// without keeping the texts themselves.

#include <string>

namespace orbitkeeper {

/// The first 16 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256_hex16(const std::string& bytes);

}  // namespace orbitkeeper
