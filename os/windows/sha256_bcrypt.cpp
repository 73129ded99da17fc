// SHA-256 from the system's CNG provider, so the Windows build carries no
// cryptography library of its own.

#include "common/digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace orbitkeeper {

namespace {

// Opened once and shared: opening loads and initialises the provider, which
// costs more than hashing a short line, and CNG lets threads share the handle.
BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return handle;
  }();
  return provider;
}

// Feeds the bytes in pieces a ULONG can count, so no input is cut short.
bool hash_into(BCRYPT_ALG_HANDLE provider, const std::string& bytes,
               std::array<unsigned char, 32>& digest) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) return false;
  constexpr std::size_t PIECE = 1u << 30;
  bool ok = true;
  for (std::size_t at = 0; ok && at < bytes.size(); at += PIECE) {
    const std::size_t size = std::min(PIECE, bytes.size() - at);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at));
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, data, static_cast<ULONG>(size), 0));
  }
  ok = ok &&
       BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  BCryptDestroyHash(hash);
  return ok;
}

}  // namespace

std::array<unsigned char, 32> sha256(const std::string& bytes) {
  std::array<unsigned char, 32> digest{};
  const BCRYPT_ALG_HANDLE provider = sha256_provider();
  // SHA-256 is part of every Windows since Vista; failing here means the
  // system's cryptography itself is broken.
  if (provider == nullptr || !hash_into(provider, bytes, digest)) {
    throw std::runtime_error("SHA-256 unavailable");
  }
  return digest;
}

}  // namespace orbitkeeper
