/*
 * Writes the byte layout of PNG chunks, with numbers in big-endian order whatever the machine
 * uses: 300 becomes 00 00 01 2C.
 */
#include "tools/inspect/png_chunks.h"

#include <zlib.h>

namespace quelora {

namespace {

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

void append_png_chunk(std::string& out, std::string_view type, std::string_view data) {
  // The length counts the data alone, without the type or the CRC.
  append_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed_at = out.size();
  out.append(type);
  out.append(data);
  // Taken after both appends, since either may move the string's buffer.
  const auto* typed = reinterpret_cast<const Bytef*>(out.data() + typed_at);
  append_u32(out, static_cast<std::uint32_t>(crc32(0, typed, static_cast<uInt>(out.size() - typed_at))));
}

std::string png_header_data(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace) {
  std::string data;
  append_u32(data, width);
  append_u32(data, height);
  data += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, static_cast<char>(interlace)};
  return data;
}

}  // namespace quelora
