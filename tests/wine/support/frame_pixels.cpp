/*
 * Counts pixels close to a colour by giving count_pixels a test that compares each channel on its
 * own; with tolerance 10, a red of 200 accepts 190 to 210.
 */
#include "tests/wine/support/frame_pixels.h"

#include <cstdlib>

#include "common/pixel_count.h"

namespace quelora::winetest {

int count_colour(const Image& frame, const Rect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance) {
  return static_cast<int>(count_pixels(frame, area, [&](int pr, int pg, int pb) {
    return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
  }));
}

}  // namespace quelora::winetest
