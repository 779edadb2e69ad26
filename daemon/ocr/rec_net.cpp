#include "daemon/ocr/rec_net.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

#include "daemon/ocr/cls_net.h"
#include "daemon/ocr/ort_session.h"

namespace quelora {

namespace {

constexpr int kHeight = 48;
// The network's time cost grows with the input width, and most of the client's lines (names,
// times, short messages) are narrow: padding them to a wide minimum only costs time.
constexpr int kMinWidth = kHeight;
constexpr int kMaxWidth = 3200;
// Crops of one width class run together, which saves about a third on narrow lines; wide
// lines gain nothing from company and would only raise peak memory, so a batch is capped
// by its total width.
constexpr std::size_t kMaxBatch = 6;
constexpr int kBatchColumns = 6 * 320;

double aspect(const cv::Mat& crop) { return static_cast<double>(crop.cols) / crop.rows; }

// The padding a line gets changes what the network reads in it. Each crop is padded to the
// first of a fixed ladder of widths (about 1/8 apart) that holds it, never to the width of
// the crops it happens to share a batch with, so a line reads the same whatever else the
// screen shows, and a remembered reading is the one a fresh run would give.
int tensor_width(double crop_aspect) {
  const int needed = std::clamp(static_cast<int>(std::ceil(kHeight * crop_aspect)), kMinWidth, kMaxWidth);
  int width = kMinWidth;
  while (width < needed) width = (width + width / 8 + 7) / 8 * 8;
  return std::min(width, kMaxWidth);
}

// How many crops, from `first` on in ascending aspect order, share one run.
std::size_t batch_size(const std::vector<cv::Mat>& crops, const std::vector<std::size_t>& order, std::size_t first) {
  const int width = tensor_width(aspect(crops[order[first]]));
  std::size_t count = 1;
  while (first + count < order.size() && count < kMaxBatch &&
         tensor_width(aspect(crops[order[first + count]])) == width &&
         static_cast<int>(count + 1) * width <= kBatchColumns) {
    ++count;
  }
  return count;
}

}  // namespace

std::vector<std::string> load_dictionary(std::string_view text) {
  std::vector<std::string> dictionary{""};
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    dictionary.emplace_back(line);
    start = end + 1;
  }
  dictionary.emplace_back(" ");
  return dictionary;
}

RecognizedText ctc_greedy_decode(const float* probabilities, int steps, int classes,
                                 const std::vector<std::string>& dictionary) {
  RecognizedText result;
  int previous = 0;
  float total = 0.0f;
  int kept = 0;
  for (int t = 0; t < steps; ++t) {
    const float* row = probabilities + static_cast<std::size_t>(t) * classes;
    const int best = static_cast<int>(std::max_element(row, row + classes) - row);
    if (best != 0 && best != previous && best < static_cast<int>(dictionary.size())) {
      result.text += dictionary[best];
      total += row[best];
      ++kept;
    }
    previous = best;
  }
  result.score = kept > 0 ? total / kept : 0.0f;
  return result;
}

CrnnNet::CrnnNet(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options,
                 std::vector<std::string> dictionary, int parallel_runs)
    : session_(make_session(env, model, options)),
      input_name_(input_name(session_)),
      output_name_(output_name(session_)),
      dictionary_(std::move(dictionary)),
      parallel_runs_(std::max(1, parallel_runs)) {}

std::vector<RecognizedText> CrnnNet::recognize(const std::vector<cv::Mat>& crops) {
  std::vector<std::size_t> order(crops.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return aspect(crops[a]) < aspect(crops[b]); });
  std::vector<Batch> batches;
  for (std::size_t first = 0; first < order.size(); first += batches.back().count) {
    batches.push_back(Batch{first, batch_size(crops, order, first)});
  }
  // Each runner takes the next batch until none is left, the widest first, so that no wide
  // batch is left to run alone at the end. Every result lands in its crop's place, so the
  // order the batches finish in does not matter.
  std::vector<RecognizedText> results(crops.size());
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto run_batches = [&] {
    try {
      for (std::size_t taken; (taken = next.fetch_add(1)) < batches.size();) {
        const Batch& batch = batches[batches.size() - 1 - taken];
        std::vector<RecognizedText> texts = run_batch(crops, order, batch);
        for (std::size_t i = 0; i < texts.size(); ++i) results[order[batch.first + i]] = std::move(texts[i]);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failure_mutex);
      failure = std::current_exception();
      next = batches.size();
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t runners = std::min<std::size_t>(parallel_runs_, batches.size());
  for (std::size_t i = 1; i < runners; ++i) {
    try {
      helpers.emplace_back(run_batches);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the runners already started take every batch
    }
  }
  run_batches();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  return results;
}

std::vector<RecognizedText> CrnnNet::run_batch(const std::vector<cv::Mat>& crops, const std::vector<std::size_t>& order,
                                               Batch batch) {
  const auto [first, count] = batch;
  const int width = tensor_width(aspect(crops[order[first]]));
  const std::size_t per_crop = static_cast<std::size_t>(3) * kHeight * width;
  std::vector<float> input(count * per_crop);
  for (std::size_t i = 0; i < count; ++i) {
    write_line_tensor(crops[order[first + i]], kHeight, width, width, &input[i * per_crop]);
  }
  Ort::Value output =
      run_single(session_, input_name_, output_name_, input.data(), {static_cast<int64_t>(count), 3, kHeight, width});
  const std::vector<int64_t> shape = output.GetTensorTypeAndShapeInfo().GetShape();
  const int steps = static_cast<int>(shape[1]), classes = static_cast<int>(shape[2]);
  const float* data = output.GetTensorData<float>();
  std::vector<RecognizedText> results;
  for (std::size_t i = 0; i < count; ++i) {
    results.push_back(ctc_greedy_decode(data + i * steps * classes, steps, classes, dictionary_));
  }
  return results;
}

}  // namespace quelora
