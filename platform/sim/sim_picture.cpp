/*
 * Shows one stored picture at any requested size by cropping or padding, never scaling, so the
 * text boxes keep their coordinates.
 */
#include "platform/sim/sim_picture.h"

#include <algorithm>
#include <cstring>

namespace quelora::platform::sim {

Image SimPicture::solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image(width, height);
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    image.rgb[i] = r;
    image.rgb[i + 1] = g;
    image.rgb[i + 2] = b;
  }
  return image;
}

Image SimPicture::paint(int width, int height) const {
  if (width == picture_.width && height == picture_.height) return picture_;
  Image frame(width, height);
  // A 1000 x 600 picture asked for at 800 x 900 fills 800 columns and 600 rows.
  const int w = std::min(frame.width, picture_.width);
  const int h = std::min(frame.height, picture_.height);
  for (int y = 0; y < h; ++y) std::memcpy(frame.pixel(0, y), picture_.pixel(0, y), static_cast<std::size_t>(w) * 3);
  return frame;
}

std::vector<SimTextLine> SimPicture::text_lines(int width, int height) const {
  std::vector<SimTextLine> inside;
  for (const SimTextLine& line : lines_) {
    // A line cut by the right or bottom edge is left out whole.
    if (line.box.right <= width && line.box.bottom <= height) inside.push_back(line);
  }
  return inside;
}

}  // namespace quelora::platform::sim
