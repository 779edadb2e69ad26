// Text detection (DB): where the text lines are, as rotated rectangles.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "daemon/ocr/ocr_models.h"
#include "daemon/ocr/ort_api.h"

namespace quelora {

struct TextBox {
  // Top-left, top-right, bottom-right, bottom-left, in pixels of the detector's input.
  std::array<cv::Point2f, 4> points;
  float score = 0.0f;
};

class DbNet {
 public:
  DbNet(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options);

  // Boxes of an image in the networks' channel order, in no particular order, found on the
  // image reduced by `scale` (at most 1) and given in the image's own pixels.
  std::vector<TextBox> detect(const cv::Mat& image, double scale);

  // Returns the free blocks of the arena the session allocates from (with the engine's
  // settings, the one all its networks share) to the system. Throws Ort::Exception when the
  // run that does it fails.
  void release_arena();

 private:
  Ort::Session session_;
  std::string input_name_;
  std::string output_name_;
};

// Boxes found in a probability map, in the map's pixels (exposed for tests).
std::vector<TextBox> boxes_from_probability_map(const cv::Mat& probability);

// Widens a level box over thin strokes just beyond its text at either end, in `image`'s
// pixels (exposed for tests).
void take_in_adjacent_strokes(const cv::Mat& image, TextBox& box);

// Reading order: top to bottom, and left to right among boxes of one row.
void sort_reading_order(std::vector<TextBox>& boxes);

}  // namespace quelora
