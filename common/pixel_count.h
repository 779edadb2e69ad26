// Counting the pixels of a frame region that pass a colour test: the colour checks of the
// screen readers, the change gate and the send verification.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/geometry.h"
#include "common/image.h"

namespace quelora {

// Pixels inside `area` (clipped to the image) for which test(r, g, b) holds; channel values
// are passed as whole numbers so sums like g + 18 never wrap.
template <typename Test>
std::size_t count_pixels(const Image& image, const Rect& area, Test test) {
  const int left = std::clamp(area.left, 0, image.width);
  const int right = std::clamp(area.right, 0, image.width);
  const int top = std::clamp(area.top, 0, image.height);
  const int bottom = std::clamp(area.bottom, 0, image.height);
  if (right <= left || bottom <= top) return 0;
  std::size_t count = 0;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* p = image.pixel(left, y);
    const std::uint8_t* end = p + static_cast<std::size_t>(right - left) * 3;
    for (; p < end; p += 3) count += test(int{p[0]}, int{p[1]}, int{p[2]}) ? 1 : 0;
  }
  return count;
}

}  // namespace quelora
