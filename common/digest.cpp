#include "common/digest.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace orbitkeeper {

std::string sha256_hex16(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Fetched once: EVP_sha256() makes every digest look the implementation up
  // again under the provider store's lock, which costs more than hashing a
  // short line.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const EVP_MD* md = fetched != nullptr ? fetched : EVP_sha256();
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, md, nullptr) != 1) {
    // SHA-256 is built into libcrypto; failing here means the library itself is broken.
    throw std::runtime_error("SHA-256 unavailable");
  }
  static const char* hex = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  return out;
}

}  // namespace orbitkeeper
