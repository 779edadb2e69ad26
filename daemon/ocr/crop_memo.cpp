/*
 * Builds the memo key of a crop by feeding its rows, eight bytes at a time, to two hash lanes with
 * different seeds and multipliers.
 */
#include "daemon/ocr/crop_memo.h"

#include <cstring>

namespace quelora {

namespace {

// Two independent 64-bit lanes of a multiply-rotate hash over 8-byte words.
std::uint64_t mix(std::uint64_t h, std::uint64_t word, std::uint64_t multiplier) {
  h ^= word * multiplier;
  h = (h << 31) | (h >> 33);
  return h * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
}

std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

CropKey crop_key(const cv::Mat& crop) {
  std::uint64_t a = 0x243F6A8885A308D3ull, b = 0x13198A2E03707344ull;
  const std::size_t row_bytes = crop.cols * crop.elemSize();
  // Row by row, because a crop that is a view into a larger image has foreign pixels between its
  // rows.
  for (int y = 0; y < crop.rows; ++y) {
    const std::uint8_t* row = crop.ptr<std::uint8_t>(y);
    std::size_t i = 0;
    for (; i + 8 <= row_bytes; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + i, 8);
      a = mix(a, word, 0x87C37B91114253D5ull);
      b = mix(b, word, 0x4CF5AD432745937Full);
    }
    std::uint64_t tail = 0;
    // A 10-pixel row of 3-byte pixels leaves 6 bytes after three words; the rest of the tail stays
    // zero.
    std::memcpy(&tail, row + i, row_bytes - i);
    a = mix(a, tail ^ y, 0x87C37B91114253D5ull);
    b = mix(b, tail ^ y, 0x4CF5AD432745937Full);
  }
  // Kept unhashed, so crops of different sizes can never share a key.
  const std::uint64_t size = (static_cast<std::uint64_t>(crop.cols) << 32) | static_cast<std::uint32_t>(crop.rows);
  return {size, finish(a), finish(b)};
}

}  // namespace quelora
