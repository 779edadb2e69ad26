/*
 * Decodes a PNG held in memory into an RGB image. decode_png checks the signature, collects the
 * chunks, inflates the joined image data, undoes the row filters and converts the samples, and
 * stops at the first step that fails. The header is checked before its sizes are used, because the
 * later steps compute buffer sizes and offsets from it without checking again.
 */
#include "tools/inspect/png_decode.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "tools/inspect/png_chunks.h"

namespace quelora {

namespace {

// Larger pictures are no window screenshot; refusing them keeps damaged headers harmless.
constexpr std::uint32_t kMaxSide = 16384;
// Deflate cannot expand data by more than about 1032 times: a header that promises more
// pixels than its data can hold is refused before anything is allocated for them.
constexpr std::size_t kMaxInflateRatio = 1032;

struct Header {
  std::uint32_t width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0;
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Samples per pixel for a PNG colour type; 0 marks an unknown type, which usable refuses.
int channels_of(int color) {
  switch (color) {
    case 0:
      return 1;  // grey
    case 2:
      return 3;  // RGB
    case 3:
      return 1;  // palette index
    case 4:
      return 2;  // grey + alpha
    case 6:
      return 4;  // RGBA
    default:
      return 0;
  }
}

bool usable(const Header& h) {
  // Palette images need 8 bits because to_rgb takes one whole byte as the index; the other types
  // need whole-byte samples, so depth / 8 is 1 or 2.
  const bool depth_ok = h.color == 3 ? h.depth == 8 : (h.depth == 8 || h.depth == 16);
  return h.width > 0 && h.height > 0 && h.width <= kMaxSide && h.height <= kMaxSide && channels_of(h.color) > 0 &&
         depth_ok && h.interlace == 0;
}

// The header, palette and joined image data of the chunk stream.
bool read_chunks(const std::string& bytes, Header& header, std::string& palette, std::string& data) {
  std::size_t at = kPngSignature.size();
  bool have_header = false;
  // Twelve bytes is the smallest chunk: length, type and CRC around no data.
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = big_endian(bytes, at);
    // The loop condition keeps this subtraction from going below zero, and comparing this way
    // avoids a sum that could overflow with a huge length.
    if (length > bytes.size() - at - 12) return false;
    const std::string type = bytes.substr(at + 4, 4);
    const std::size_t body = at + 8;
    // The fields read below reach byte 12 of the body, so a shorter header is passed over and the
    // file is then refused for having none.
    if (type == "IHDR" && length >= 13) {
      header = Header{big_endian(bytes, body), big_endian(bytes, body + 4), static_cast<unsigned char>(bytes[body + 8]),
                      static_cast<unsigned char>(bytes[body + 9]), static_cast<unsigned char>(bytes[body + 12])};
      have_header = true;
    } else if (type == "PLTE") {
      palette = bytes.substr(body, length);
    } else if (type == "IDAT") {
      // The image data is one zlib stream that may be split at any byte, so the pieces are joined
      // before inflating.
      data.append(bytes, body, length);
    } else if (type == "IEND") {
      break;
    }
    at = body + length + 4;  // skip the CRC
  }
  return have_header && usable(header) && !data.empty();
}

bool inflate_all(const std::string& compressed, std::vector<std::uint8_t>& out) {
  // On input this is the room available, on output the bytes written; the test below thus refuses
  // a stream that ends too early.
  uLongf size = static_cast<uLongf>(out.size());
  const int status = uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                                static_cast<uLong>(compressed.size()));
  return status == Z_OK && size == out.size();
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a=10, b=20, c=12 the
// estimate is 18, the distances are 8, 2 and 6, and the result is 20.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the per-row filters in place; rows are `stride` bytes after their filter byte.
bool unfilter(std::vector<std::uint8_t>& raw, std::size_t rows, std::size_t stride, std::size_t pixel_bytes) {
  // The row above the first one counts as zeros, as do the bytes left of the first pixel.
  std::vector<std::uint8_t> previous(stride, 0);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = raw.data() + y * (stride + 1);
    const int filter = row[0];
    std::uint8_t* cur = row + 1;
    for (std::size_t x = 0; x < stride; ++x) {
      // The left neighbour is the same channel one pixel back and is already restored, so the
      // bytes must be handled from left to right.
      const int a = x >= pixel_bytes ? cur[x - pixel_bytes] : 0, b = previous[x];
      const int c = x >= pixel_bytes ? previous[x - pixel_bytes] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          // The cast wraps modulo 256, as the filters require: 250 + 10 gives 4.
          cur[x] = static_cast<std::uint8_t>(cur[x] + a);
          break;
        case 2:
          cur[x] = static_cast<std::uint8_t>(cur[x] + b);
          break;
        case 3:
          // The sum is an int, so it does not wrap before it is halved.
          cur[x] = static_cast<std::uint8_t>(cur[x] + (a + b) / 2);
          break;
        case 4:
          cur[x] = static_cast<std::uint8_t>(cur[x] + paeth(a, b, c));
          break;
        default:
          return false;
      }
    }
    previous.assign(cur, cur + stride);
  }
  return true;
}

bool to_rgb(const std::vector<std::uint8_t>& raw, const Header& h, const std::string& palette, Image& image) {
  const std::size_t channels = channels_of(h.color), sample_bytes = h.depth / 8;
  const std::size_t stride = h.width * channels * sample_bytes;
  // The caller's image is replaced before the palette indexes are checked, so a false result can
  // leave it partly filled.
  image = Image(static_cast<int>(h.width), static_cast<int>(h.height));
  for (std::size_t y = 0; y < h.height; ++y) {
    const std::uint8_t* row = raw.data() + y * (stride + 1) + 1;
    for (std::size_t x = 0; x < h.width; ++x) {
      // 16-bit samples are big-endian: the first byte is the high one.
      auto sample = [&](std::size_t c) { return row[(x * channels + c) * sample_bytes]; };
      std::uint8_t* out = &image.rgb[(y * h.width + x) * 3];
      if (h.color == 3) {
        const std::size_t index = sample(0);
        // A palette of 12 bytes holds indexes 0 to 3: index 3 ends at byte 11, while index 4 would
        // need byte 14. Without a palette the first pixel is refused.
        if (index * 3 + 2 >= palette.size()) return false;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(palette[index * 3 + c]);
      } else if (channels >= 3) {
        // Alpha is left out, not blended, so transparent pixels keep their stored colour.
        for (int c = 0; c < 3; ++c) out[c] = sample(c);
      } else {
        out[0] = out[1] = out[2] = sample(0);
      }
    }
  }
  return true;
}

}  // namespace

bool decode_png(const std::string& bytes, Image& image) {
  if (bytes.compare(0, kPngSignature.size(), kPngSignature) != 0) return false;
  Header header;
  std::string palette, data;
  if (!read_chunks(bytes, header, palette, data)) return false;
  const std::size_t pixel_bytes = channels_of(header.color) * (header.depth / 8);
  const std::size_t stride = header.width * pixel_bytes;
  // Each row has one extra byte for its filter. With the side limit and at most 8 bytes per pixel,
  // this stays below 2^32.
  const std::size_t raw_size = header.height * (stride + 1);
  // For 1000 by 1000 RGB pixels raw_size is 3001000, and the division gives 2907, so fewer than
  // 2907 bytes of data are refused.
  if (raw_size / kMaxInflateRatio > data.size()) return false;
  std::vector<std::uint8_t> raw(raw_size);
  return inflate_all(data, raw) && unfilter(raw, header.height, stride, pixel_bytes) &&
         to_rgb(raw, header, palette, image);
}

}  // namespace quelora
