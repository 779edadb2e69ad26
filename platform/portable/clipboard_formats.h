// The clipboard's standard format numbers, and which formats hold their data as plain
// memory (which can be saved as bytes and put back) rather than as a handle.
#pragma once

#include <cstdint>
#include <string>

namespace quelora::platform {

namespace clipboard_format {
constexpr std::uint32_t text = 1;
constexpr std::uint32_t bitmap = 2;
constexpr std::uint32_t metafile_picture = 3;
constexpr std::uint32_t oem_text = 7;
constexpr std::uint32_t dib = 8;
constexpr std::uint32_t palette = 9;
constexpr std::uint32_t unicode_text = 13;
constexpr std::uint32_t enhanced_metafile = 14;
constexpr std::uint32_t file_drop = 15;
constexpr std::uint32_t locale = 16;
constexpr std::uint32_t dib_v5 = 17;
constexpr std::uint32_t first_registered = 0xC000;
}  // namespace clipboard_format

// True for the standard formats whose data is global memory and for registered formats
// (applications' own, "HTML Format", "Rich Text Format"). False for the handle formats:
// bitmaps and palettes (which the system derives again from a DIB), metafiles, owner-display,
// private and GDI-object ranges, and numbers nobody defines.
bool is_memory_clipboard_format(std::uint32_t id);

// "CF_UNICODETEXT" and so on for standard formats, "#<number>" for others.
std::string standard_clipboard_format_name(std::uint32_t id);

}  // namespace quelora::platform
