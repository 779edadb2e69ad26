#include "tests/wine/support/frame_pixels.h"

#include <algorithm>
#include <cstdlib>

namespace quelora::winetest {

int count_colour(const Image& frame, const Rect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance) {
  int count = 0;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, frame.height); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, frame.width); ++x) {
      const std::uint8_t* p = frame.pixel(x, y);
      if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace quelora::winetest
