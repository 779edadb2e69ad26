// Colour counts over a captured frame, for checks of what a capture shows.
#pragma once

#include <cstdint>

#include "common/geometry.h"
#include "common/image.h"

namespace quelora::winetest {

// Pixels inside the area (clipped to the frame) whose channels all lie within the tolerance.
int count_colour(const Image& frame, const Rect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance);

}  // namespace quelora::winetest
