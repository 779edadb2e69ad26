// Decodes PNG screenshots (what the owner's screenshot tools save) without an image library,
// so the tool reads the same files on every platform.
#pragma once

#include <string>

#include "common/image.h"

namespace quelora {

// Non-interlaced PNG of 8 or 16 bits per sample: grey, grey + alpha, RGB, RGBA or palette
// (alpha is dropped). False when the bytes are not such a PNG or are damaged.
bool decode_png(const std::string& bytes, Image& image);

}  // namespace quelora
