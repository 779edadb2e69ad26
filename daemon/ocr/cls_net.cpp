/*
 * Decides which line crops are upside down by running a two-score classifier over them in batches.
 * Each crop becomes one fixed-size slot of the input tensor through write_line_tensor, and the
 * scores come back in the same order, so flags line up with crops. No state changes between calls
 * except inside the session.
 */
#include "daemon/ocr/cls_net.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "daemon/ocr/ort_session.h"

namespace quelora {

namespace {

constexpr int kHeight = 48;
constexpr int kWidth = 192;
constexpr float kFlipThreshold = 0.9f;
constexpr std::size_t kBatch = 16;

}  // namespace

void write_line_tensor(const cv::Mat& crop, int height, int max_width, int tensor_width, float* out) {
  const double ratio = static_cast<double>(crop.cols) / crop.rows;
  // For height 48 and max_width 192, a 40x20 crop becomes 96 wide; a 100x20 crop would be 240 and
  // is squeezed to 192. The crop must have rows.
  const int width = std::clamp(static_cast<int>(std::ceil(height * ratio)), 1, max_width);
  cv::Mat resized;
  cv::resize(crop, resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  const std::size_t plane = static_cast<std::size_t>(height) * tensor_width;
  // Columns right of a narrow line are not written below, so they must be cleared here.
  std::fill(out, out + 3 * plane, 0.0f);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = resized.ptr<std::uint8_t>(y);
    float* dst = out + static_cast<std::size_t>(y) * tensor_width;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) dst[c * plane + x] = row[x * 3 + c] / 127.5f - 1.0f;
    }
  }
}

AngleNet::AngleNet(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options)
    : session_(make_session(env, model, options)),
      input_name_(input_name(session_)),
      output_name_(output_name(session_)) {}

std::vector<bool> AngleNet::upside_down(const std::vector<cv::Mat>& crops) {
  std::vector<bool> flags;
  const std::size_t per_crop = static_cast<std::size_t>(3) * kHeight * kWidth;
  // 40 crops run as 16, 16 and 8; an empty list runs nothing.
  for (std::size_t first = 0; first < crops.size(); first += kBatch) {
    const std::size_t count = std::min(kBatch, crops.size() - first);
    std::vector<float> input(count * per_crop);
    for (std::size_t i = 0; i < count; ++i) write_line_tensor(crops[first + i], kHeight, kWidth, kWidth, &input[i * per_crop]);
    Ort::Value output = run_single(session_, input_name_, output_name_, input.data(),
                                   {static_cast<int64_t>(count), 3, kHeight, kWidth});
    const float* scores = output.GetTensorData<float>();
    // Scores 0.2 and 0.8 leave the crop as it is, 0.05 and 0.95 flag it.
    for (std::size_t i = 0; i < count; ++i) flags.push_back(scores[i * 2 + 1] > scores[i * 2] && scores[i * 2 + 1] > kFlipThreshold);
  }
  return flags;
}

}  // namespace quelora
