// UTF-8 <-> UTF-16 at the Win32 boundary. Invalid input converts with replacement
// characters rather than failing.
#pragma once

#include <string>

namespace quelora::platform::win32 {

std::wstring to_wide(const std::string& utf8);
std::string to_utf8(const std::wstring& wide);
std::string to_utf8(const wchar_t* wide, std::size_t length);

}  // namespace quelora::platform::win32
