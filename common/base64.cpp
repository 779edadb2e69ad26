/*
 * Converts bytes to base64 and back by passing each group of three bytes, or four letters, through
 * one 24-bit number.
 */
#include "common/base64.h"

#include <array>
#include <cstdint>

namespace quelora {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need 8 letters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t chunk = 0;
    for (std::size_t k = 0; k < 3; ++k)
      chunk = (chunk << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    // A group of n bytes fills n + 1 letters and "=" takes the rest: the single byte "M" (0x4D)
    // gives indexes 19 and 16, so "TQ==".
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? kAlphabet[(chunk >> (18 - 6 * k)) & 0x3F] : '=');
  }
  return out;
}

std::optional<std::string> base64_decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t chunk = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const bool last_group = i + 4 == text.size();
      // Padding counts only as the third or fourth letter of the last group; elsewhere "=" gets -1
      // from sextet and fails.
      if (c == '=' && last_group && k >= 2) {
        ++padding;
        chunk <<= 6;
        continue;
      }
      const int value = sextet(c);
      // A letter after padding is refused too, as in "TQ=A".
      if (value < 0 || padding > 0) return std::nullopt;
      chunk = (chunk << 6) | static_cast<std::uint32_t>(value);
    }
    // Each "=" stands for one byte less, so "TQ==" yields one byte.
    for (int k = 0; k < 3 - padding; ++k) out.push_back(static_cast<char>((chunk >> (16 - 8 * k)) & 0xFF));
  }
  return out;
}

}  // namespace quelora
