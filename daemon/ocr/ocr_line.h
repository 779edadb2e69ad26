// What the OCR engine hands to every reader of the screen.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"

namespace quelora {

struct OcrLine {
  // Top-left, top-right, bottom-right, bottom-left, in pixels of the frame that was captured.
  std::array<PointF, 4> box{};
  std::string text;
  double score = 0.0;

  double center_x() const { return (box[0].x + box[1].x) / 2.0; }
  double center_y() const { return (box[0].y + box[2].y) / 2.0; }
};

// An engine reads an RGB image and returns its lines in reading order (top to bottom,
// left to right within a row), boxes in that image's pixels. The real engine is
// PP-OCR on ONNX Runtime; tests substitute one that reads the simulated desktop.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // The lines are found on a copy of the image reduced by `detection_scale` (0 < scale <= 1),
  // which bounds the detector's time on large frames, and read from the image itself, so
  // small text keeps all of its pixels.
  virtual std::vector<OcrLine> recognize(const Image& image, double detection_scale) = 0;
  // Told at each pause of the caller (between cycles), with the monotonic time in
  // seconds. An engine that has read nothing for a while may give back the working memory
  // its readings grew.
  virtual void on_pause(double /*now*/) {}
};

}  // namespace quelora
