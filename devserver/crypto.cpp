/*
 * Derives salted PBKDF2-HMAC-SHA256 password hashes, checks passwords against them, and makes
 * random and SHA-256 hexadecimal strings. Every byte result passes through to_hex, and from_hex
 * turns a stored salt back into bytes, so salts round-trip as lower-case hex.
 */
#include "devserver/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace orbitkeeper::devserver {

namespace {

// Hashing and verifying both use this count, so changing it makes every stored hash fail to
// verify.
constexpr int PBKDF2_ITERATIONS = 120000;
constexpr int HASH_BYTES = 32;

std::string to_hex(const unsigned char* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // The high nibble comes first, so byte 0x3c becomes "3c".
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

std::vector<unsigned char> from_hex(const std::string& hex) {
  std::vector<unsigned char> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // Characters are read in pairs. An odd trailing character is dropped, and anything outside 0-9
  // and lower-case a-f, such as "FF", empties the whole result.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return out;
}

std::string pbkdf2(const std::string& password, const std::vector<unsigned char>& salt) {
  unsigned char out[HASH_BYTES];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), PBKDF2_ITERATIONS, EVP_sha256(), HASH_BYTES,
                        out) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return to_hex(out, HASH_BYTES);
}

}  // namespace

std::string random_hex(int bytes) {
  std::vector<unsigned char> buf(static_cast<size_t>(bytes));
  if (RAND_bytes(buf.data(), bytes) != 1) throw std::runtime_error("random generator failed");
  return to_hex(buf.data(), buf.size());
}

PasswordHash hash_password(const std::string& password) {
  // Sixteen bytes give a 32-character salt, which is stored as hex and decoded again before
  // hashing.
  std::string salt_hex = random_hex(16);
  return {salt_hex, pbkdf2(password, from_hex(salt_hex))};
}

bool verify_password(const std::string& password, const std::string& salt_hex,
                     const std::string& hash_hex) {
  auto salt = from_hex(salt_hex);
  // The length check guarantees hash_hex holds the 64 characters the comparison reads. An empty
  // salt, which comes from bad hex, fails outright.
  if (salt.empty() || hash_hex.size() != HASH_BYTES * 2) return false;
  std::string computed = pbkdf2(password, salt);
  return CRYPTO_memcmp(computed.data(), hash_hex.data(), computed.size()) == 0;
}

std::string sha256_hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return to_hex(digest, sizeof digest);
}

}  // namespace orbitkeeper::devserver
