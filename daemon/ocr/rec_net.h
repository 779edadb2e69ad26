// Text recognition (CTC): the characters of each line crop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "daemon/ocr/ocr_models.h"
#include "daemon/ocr/ort_api.h"

namespace quelora {

struct RecognizedText {
  std::string text;
  float score = 0.0f;
};

// Class 0 is the CTC blank, then one class per dictionary line, then the space.
std::vector<std::string> load_dictionary(std::string_view text);

// Greedy CTC decoding of one line's [steps x classes] probabilities: best class per step,
// repeats and blanks dropped; the score is the mean probability of the kept characters.
RecognizedText ctc_greedy_decode(const float* probabilities, int steps, int classes,
                                 const std::vector<std::string>& dictionary);

class CrnnNet {
 public:
  CrnnNet(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options, std::vector<std::string> dictionary);

  // One result per crop, in the crops' order.
  std::vector<RecognizedText> recognize(const std::vector<cv::Mat>& crops);

 private:
  std::vector<RecognizedText> run_batch(const std::vector<cv::Mat>& crops, const std::vector<std::size_t>& order,
                                        std::size_t first, std::size_t count);

  Ort::Session session_;
  std::string input_name_;
  std::string output_name_;
  std::vector<std::string> dictionary_;
};

}  // namespace quelora
