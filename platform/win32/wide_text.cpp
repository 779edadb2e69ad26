/*
 * Converts text between UTF-8 and UTF-16 in two calls each way: the first measures, the second
 * fills a string of exactly that size. Lengths are passed explicitly, so embedded nulls survive
 * and no terminator is counted. Empty input returns early, since the system functions reject a
 * length of zero.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace quelora::platform::win32 {

std::wstring to_wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(const wchar_t* wide, std::size_t length) {
  if (wide == nullptr || length == 0) return {};
  const int size = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, size, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::string to_utf8(const std::wstring& wide) { return to_utf8(wide.data(), wide.size()); }

}  // namespace quelora::platform::win32
