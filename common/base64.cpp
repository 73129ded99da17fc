#include "common/base64.h"

#include <openssl/evp.h>

namespace orbitkeeper {

std::string base64_encode(const std::string& bytes) {
  // EVP_EncodeBlock writes one unbroken line (unlike the BIO filter) and a
  // terminating NUL, which the size below leaves room for.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace orbitkeeper
