// An 8-bit RGB frame, rows top to bottom, three bytes per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry.h"

namespace quelora {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes

  Image() = default;
  Image(int w, int h) : width(w > 0 ? w : 0), height(h > 0 ? h : 0), rgb(static_cast<std::size_t>(width) * height * 3, 0) {}

  bool empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* pixel(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  std::uint8_t* pixel(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// The part of an image inside a rectangle, clipped to the image.
Image crop_image(const Image& image, const Rect& area);

// Largest channel value over all pixels; 0 for an empty image.
std::uint8_t max_channel_value(const Image& image);

}  // namespace quelora
