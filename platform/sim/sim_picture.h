// A window content that shows a fixed picture: a screenshot fixture, or a plain colour
// for a window that covers another one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/sim/sim_window.h"

namespace quelora::platform::sim {

// Known text lines may come with the picture, in its pixels.
class SimPicture final : public SimWindowContent {
 public:
  explicit SimPicture(Image picture, std::vector<SimTextLine> lines = {})
      : picture_(std::move(picture)), lines_(std::move(lines)) {}
  // A picture of one colour.
  static Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

  // Drawn at its own size from the top-left corner; the rest of a larger frame is black.
  Image paint(int width, int height) const override;
  std::vector<SimTextLine> text_lines(int width, int height) const override;

 private:
  Image picture_;
  std::vector<SimTextLine> lines_;
};

}  // namespace quelora::platform::sim
