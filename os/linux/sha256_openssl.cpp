// SHA-256 through libcrypto.
#include <stdexcept>

#include <openssl/evp.h>

#include "common/digest.h"

namespace orbitkeeper {

std::array<unsigned char, 32> sha256(const std::string& bytes) {
  std::array<unsigned char, 32> digest{};
  unsigned int size = 0;
  // Fetched once: EVP_sha256() makes every digest look the implementation up
  // again under the provider store's lock, which costs more than hashing a
  // short line.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const EVP_MD* md = fetched != nullptr ? fetched : EVP_sha256();
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, md, nullptr) != 1 ||
      size != digest.size()) {
    // SHA-256 is built into libcrypto; failing here means the library itself is broken.
    throw std::runtime_error("SHA-256 unavailable");
  }
  return digest;
}

}  // namespace orbitkeeper
