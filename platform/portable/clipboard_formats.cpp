/*
 * Answers questions about clipboard format numbers from one fixed table of the standard formats.
 * Both public functions look a number up there and have their own answer for numbers it lacks.
 */
#include "platform/portable/clipboard_formats.h"

#include <array>
#include <string_view>

namespace quelora::platform {

namespace {

struct StandardFormat {
  std::uint32_t id;
  std::string_view name;
  bool memory;
};

constexpr std::array<StandardFormat, 21> kStandardFormats{{
    {1, "CF_TEXT", true},
    {2, "CF_BITMAP", false},
    {3, "CF_METAFILEPICT", false},
    {4, "CF_SYLK", true},
    {5, "CF_DIF", true},
    {6, "CF_TIFF", true},
    {7, "CF_OEMTEXT", true},
    {8, "CF_DIB", true},
    {9, "CF_PALETTE", false},
    {10, "CF_PENDATA", true},
    {11, "CF_RIFF", true},
    {12, "CF_WAVE", true},
    {13, "CF_UNICODETEXT", true},
    {14, "CF_ENHMETAFILE", false},
    {15, "CF_HDROP", true},
    {16, "CF_LOCALE", true},
    {17, "CF_DIBV5", true},
    {0x80, "CF_OWNERDISPLAY", false},
    {0x81, "CF_DSPTEXT", true},
    {0x82, "CF_DSPBITMAP", false},
    {0x83, "CF_DSPMETAFILEPICT", false},
}};

const StandardFormat* find_standard(std::uint32_t id) {
  for (const StandardFormat& format : kStandardFormats) {
    if (format.id == id) return &format;
  }
  return nullptr;
}

}  // namespace

bool is_memory_clipboard_format(std::uint32_t id) {
  // Registered formats have no row in the table, so their range is decided first: 0xC001 is memory
  // by this test, while 0x200 falls through, finds no row and gives false.
  if (id >= clipboard_format::first_registered && id <= 0xFFFF) return true;
  const StandardFormat* format = find_standard(id);
  return format != nullptr && format->memory;
}

std::string standard_clipboard_format_name(std::uint32_t id) {
  const StandardFormat* format = find_standard(id);
  if (format != nullptr) return std::string(format->name);
  // A number without a row still gets a usable label: 0xC001 becomes "#49153".
  std::string name = "#";
  return name.append(std::to_string(id));
}

}  // namespace quelora::platform
