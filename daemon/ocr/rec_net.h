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
  // Up to `parallel_runs` batches run at once, each on a thread of its own (meant for
  // `options` that run the session on the calling thread).
  CrnnNet(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options, std::vector<std::string> dictionary,
          int parallel_runs = 1);

  // One result per crop, in the crops' order.
  std::vector<RecognizedText> recognize(const std::vector<cv::Mat>& crops);

 private:
  // Crops order[first] .. order[first + count - 1], all of one tensor width.
  struct Batch {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  std::vector<RecognizedText> run_batch(const std::vector<cv::Mat>& crops, const std::vector<std::size_t>& order,
                                        Batch batch);

  Ort::Session session_;
  std::string input_name_;
  std::string output_name_;
  std::vector<std::string> dictionary_;
  int parallel_runs_;
};

}  // namespace quelora
