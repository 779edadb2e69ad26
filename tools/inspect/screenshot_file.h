// Reads a screenshot file into an RGB image.
#pragma once

#include <filesystem>
#include <string>

#include "common/image.h"

namespace quelora {

// PNG (non-interlaced) or binary PPM (P6), 8 or 16 bits. Empty string on success.
std::string load_screenshot(const std::filesystem::path& path, Image& image);

// Decodes a binary PPM held in memory; false when it is not one.
bool decode_ppm(const std::string& bytes, Image& image);

}  // namespace quelora
