/*
 * Computes an MD5 digest in one OpenSSL call and throws if it fails or has an unexpected length.
 */
#include "platform/md5.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace quelora::platform {

Md5Digest md5_digest(const std::uint8_t* data, std::size_t size) {
  // Gives OpenSSL a valid address when size is 0, where data may be null.
  static constexpr std::uint8_t kNothing = 0;
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(size > 0 ? data : &kNothing, size, digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("MD5 digest failed");
  }
  return digest;
}

}  // namespace quelora::platform
