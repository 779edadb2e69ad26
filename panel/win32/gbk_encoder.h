// The shortcut script's code page (GBK, 936) through the system's converter.
#pragma once

#include <string>

namespace quelora::panel::win32 {

// One code point in GBK; "" when GBK cannot hold it.
std::string gbk_char(char32_t c);

}  // namespace quelora::panel::win32
