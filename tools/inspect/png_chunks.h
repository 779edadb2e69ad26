// The framing of a PNG file: its signature and chunks (length, type, data, CRC). Shared by
// the reader and by the code that writes PNG screenshots in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelora {

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// Appends one chunk: big-endian length, type, data, and the CRC over type and data.
void append_png_chunk(std::string& out, std::string_view type, std::string_view data);

// The data of the IHDR chunk: size, bits per sample, colour type, deflate, filter set 0, and
// interlacing (0 none, 1 Adam7).
std::string png_header_data(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0);

}  // namespace quelora
