// MD5 digests, used only to tell whether two pictures are the same bytes. Natively
// from OpenSSL's libcrypto, on Windows from the system's BCrypt provider.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/image.h"

namespace quelora::platform {

using Md5Digest = std::array<std::uint8_t, 16>;

// Digest of `size` bytes (the digest of zero bytes when size is 0). Throws
// std::runtime_error when the crypto library refuses, so that no two pictures
// ever compare equal through a failed digest.
Md5Digest md5_digest(const std::uint8_t* data, std::size_t size);

// Lower-case hex form of a digest.
inline std::string to_hex(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

inline std::string md5_hex(const std::uint8_t* data, std::size_t size) { return to_hex(md5_digest(data, size)); }

// Digest of an image's pixels: rows top to bottom, three bytes per pixel, R, G, B.
inline std::string md5_hex(const Image& image) { return md5_hex(image.rgb.data(), image.rgb.size()); }

}  // namespace quelora::platform
