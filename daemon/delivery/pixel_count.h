// Counting the pixels of a frame region that pass a colour test.
#pragma once

#include <algorithm>
#include <cstddef>

#include "common/geometry.h"
#include "common/image.h"

namespace quelora {

// Pixels inside `area` (clipped to the image) for which test(r, g, b) holds; channel values
// are passed as whole numbers so sums like g + 18 never wrap.
template <typename Test>
std::size_t count_pixels(const Image& image, const Rect& area, Test test) {
  const int left = std::max(area.left, 0);
  const int top = std::max(area.top, 0);
  const int right = std::min(area.right, image.width);
  const int bottom = std::min(area.bottom, image.height);
  std::size_t count = 0;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* p = image.pixel(left, y);
    for (int x = left; x < right; ++x, p += 3) {
      if (test(int{p[0]}, int{p[1]}, int{p[2]})) ++count;
    }
  }
  return count;
}

}  // namespace quelora
