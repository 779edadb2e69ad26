/*
 * Cuts rectangles out of RGB frames and finds a frame's largest channel value.
 */
#include "common/image.h"

#include <algorithm>
#include <cstring>

namespace quelora {

Image crop_image(const Image& image, const Rect& area) {
  const int left = std::clamp(area.left, 0, image.width);
  const int right = std::clamp(area.right, 0, image.width);
  const int top = std::clamp(area.top, 0, image.height);
  const int bottom = std::clamp(area.bottom, 0, image.height);
  // An area wholly outside the image has its edges clamped together, so it ends here as an empty
  // image before any pixel address is formed.
  if (right <= left || bottom <= top) return {};
  Image out(right - left, bottom - top);
  const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 3;
  for (int y = top; y < bottom; ++y) std::memcpy(out.pixel(0, y - top), image.pixel(left, y), row_bytes);
  return out;
}

std::uint8_t max_channel_value(const Image& image) {
  if (image.rgb.empty()) return 0;
  return *std::max_element(image.rgb.begin(), image.rgb.end());
}

}  // namespace quelora
