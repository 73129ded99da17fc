#pragma once
// Salted password hashes and random identifiers, from OpenSSL.

#include <string>

namespace orbitkeeper::devserver {

struct PasswordHash {
  std::string salt_hex;
  std::string hash_hex;
};

/// PBKDF2-HMAC-SHA256 with a fresh 16-byte random salt.
PasswordHash hash_password(const std::string& password);
/// Recomputes the hash with the stored salt and compares in constant time.
bool verify_password(const std::string& password, const std::string& salt_hex,
                     const std::string& hash_hex);
/// `bytes` random bytes as lower-case hexadecimal. Throws when the generator fails.
std::string random_hex(int bytes);
/// SHA-256 of the text, lower-case hexadecimal. Session tokens are stored only as this.
std::string sha256_hex(const std::string& text);

}  // namespace orbitkeeper::devserver
