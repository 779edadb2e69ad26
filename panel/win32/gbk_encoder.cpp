/*
 * Converts a single code point to GBK bytes by way of UTF-16, refusing substitutes and look-alike
 * characters.
 */
#include "panel/win32/gbk_encoder.h"

#include <windows.h>

namespace quelora::panel::win32 {

std::string gbk_char(char32_t c) {
  std::wstring wide;
  if (c >= 0x10000) {
    // U+1F600 gives v = 0xF600, hence the pair 0xD83D 0xDE00.
    const char32_t v = c - 0x10000;
    wide += static_cast<wchar_t>(0xD800 + (v >> 10));
    wide += static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
  } else {
    wide += static_cast<wchar_t>(c);
  }
  char bytes[8] = {};
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes,
                                    sizeof bytes, nullptr, &used_default);
  // used_default marks a replaced character, which counts as not representable.
  if (n <= 0 || used_default) return {};
  return std::string(bytes, static_cast<std::size_t>(n));
}

}  // namespace quelora::panel::win32
