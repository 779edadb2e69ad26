// Screenshots that the Windows-side tests leave beside themselves for a person to look at.
#pragma once

#include <windows.h>

#include <string>

#include "common/image.h"

namespace quelora::winetest {

// An 8-bit RGB PNG; false when the file cannot be written.
bool write_png(const Image& image, const std::wstring& path);

// What the screen shows over the window's rectangle, as a PNG (the window should be on top).
bool save_screenshot(HWND window, const std::wstring& path);

}  // namespace quelora::winetest
