// Text direction: which line crops are upside down.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "daemon/ocr/ocr_models.h"
#include "daemon/ocr/ort_api.h"

namespace quelora {

class AngleNet {
 public:
  AngleNet(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options);

  // One flag per crop: true when the crop reads upside down.
  std::vector<bool> upside_down(const std::vector<cv::Mat>& crops);

 private:
  Ort::Session session_;
  std::string input_name_;
  std::string output_name_;
};

// A line crop resized to the given height keeping its aspect ratio (at most max_width wide),
// scaled to [-1, 1] and written as CHW into a tensor row of width tensor_width, zero-padded.
void write_line_tensor(const cv::Mat& crop, int height, int max_width, int tensor_width, float* out);

}  // namespace quelora
