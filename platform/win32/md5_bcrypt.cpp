/*
 * Computes the MD5 digest of a byte buffer through the CNG provider of Windows. md5_digest opens
 * the provider and a hash object, has hash_bytes feed the data, finishes the hash into the result,
 * and reports a failure by throwing.
 */
#include "platform/md5.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace quelora::platform {

namespace {

// Feeds the bytes in pieces, since one BCryptHashData call takes at most a ULONG.
bool hash_bytes(BCRYPT_HASH_HANDLE hash, const std::uint8_t* data, std::size_t size) {
  // With pieces of 1 GiB, an input of 2.5 GiB goes in as 1, 1 and 0.5 GiB. An empty input makes no
  // call and counts as success.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(kPiece, size - done);
    if (!BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(data + done), static_cast<ULONG>(piece), 0))) {
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace

Md5Digest md5_digest(const std::uint8_t* data, std::size_t size) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
    throw std::runtime_error("MD5 provider unavailable");
  }
  Md5Digest digest{};
  bool ok = false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
    ok = hash_bytes(hash, data, size) &&
         BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  // Tested only after both handles are closed, so the throw leaks neither.
  if (!ok) {
    throw std::runtime_error("MD5 digest failed");
  }
  return digest;
}

}  // namespace quelora::platform
