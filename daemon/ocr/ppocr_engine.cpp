#include "daemon/ocr/ppocr_engine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "daemon/ocr/heap_release.h"

namespace quelora {

namespace {

// Lines read with less confidence are mostly icons and edges of pictures.
constexpr float kDropScore = 0.5f;
// How many lines, the longest, vote on the image's direction: one classifier batch. Long
// lines fill the classifier's input; short ones are where it errs.
constexpr std::size_t kDirectionVoters = 16;
constexpr double kQuietSecondsBeforeRelease = 60.0;

}  // namespace

Ort::Env make_ocr_env(int threads) {
  Ort::ThreadingOptions pool;
  pool.SetGlobalIntraOpNumThreads(threads);
  pool.SetGlobalInterOpNumThreads(1);
  return Ort::Env(pool, ORT_LOGGING_LEVEL_ERROR, "quelora_ocr");
}

namespace {

Ort::SessionOptions common_session_options() {
  Ort::SessionOptions options;
  options.AddConfigEntry("session.use_env_allocators", "1");
  options.SetExecutionMode(ExecutionMode::ORT_SEQUENTIAL);
  options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
  // Input sizes change with every frame and crop, so a memory pattern planned for one
  // shape is never reused; it only doubled peak memory. The arena stays: without it every
  // run maps fresh pages for its large buffers and the detector ran three times slower.
  options.DisableMemPattern();
  return options;
}

}  // namespace

Ort::SessionOptions ocr_session_options(Ort::Env& env) {
  // One arena for all networks: they run one after another, so each reuses the buffers
  // the previous one freed instead of holding an arena of its own.
  env.CreateAndRegisterAllocator(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault), nullptr);
  Ort::SessionOptions options = common_session_options();
  options.DisablePerSessionThreads();
  return options;
}

Ort::SessionOptions caller_thread_session_options() {
  Ort::SessionOptions options = common_session_options();
  options.SetIntraOpNumThreads(1);
  options.SetInterOpNumThreads(1);
  return options;
}

namespace {

std::optional<AngleNet> optional_classifier(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options) {
  if (model.empty()) return std::nullopt;
  return std::optional<AngleNet>(std::in_place, env, model, options);
}

OcrLine make_line(const TextBox& box, RecognizedText&& text) {
  OcrLine line;
  for (int i = 0; i < 4; ++i) line.box[i] = PointF{box.points[i].x, box.points[i].y};
  line.text = std::move(text.text);
  line.score = text.score;
  return line;
}

}  // namespace

cv::Mat crop_text_box(const cv::Mat& image, const std::array<cv::Point2f, 4>& box) {
  const float width = std::max(cv::norm(box[0] - box[1]), cv::norm(box[2] - box[3]));
  const float height = std::max(cv::norm(box[0] - box[3]), cv::norm(box[1] - box[2]));
  const cv::Point2f target[4] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  const cv::Mat transform = cv::getPerspectiveTransform(box.data(), target);
  cv::Mat crop;
  cv::warpPerspective(image, crop, transform, cv::Size(static_cast<int>(width), static_cast<int>(height)),
                      cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  // A box much taller than wide holds vertical text: turn it to run left to right.
  if (crop.rows >= crop.cols * 1.5) cv::rotate(crop, crop, cv::ROTATE_90_COUNTERCLOCKWISE);
  return crop;
}

PpOcrEngine::PpOcrEngine(const OcrModelSet& models, int threads, std::size_t remembered_lines)
    : env_(make_ocr_env(threads)),
      options_(ocr_session_options(env_)),
      det_(env_, models.det, options_),
      cls_(optional_classifier(env_, models.cls, options_)),
      rec_(env_, models.rec, caller_thread_session_options(), load_dictionary(models.dictionary), threads),
      texts_(remembered_lines),
      directions_(remembered_lines) {}

cv::Mat network_image(const Image& image) {
  const cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
  // The networks were trained on images in blue-green-red order.
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

std::vector<OcrLine> PpOcrEngine::recognize(const Image& image, double detection_scale) {
  if (image.empty()) return {};
  read_since_pause_ = holds_working_memory_ = true;
  try {
    return read_lines(network_image(image), detection_scale);
  } catch (const Ort::Exception&) {
    return {};
  } catch (const cv::Exception&) {
    return {};
  }
}

void PpOcrEngine::on_pause(double now) {
  if (std::exchange(read_since_pause_, false)) {
    last_reading_ = now;
    return;
  }
  if (!holds_working_memory_ || now - last_reading_ < kQuietSecondsBeforeRelease) return;
  holds_working_memory_ = false;
  try {
    det_.release_arena();
  } catch (const std::exception&) {
    return;  // the memory stays with the arena, for the next reading
  }
  release_free_heap();
}

std::vector<OcrLine> PpOcrEngine::read_lines(const cv::Mat& image, double detection_scale) {
  std::vector<TextBox> boxes = det_.detect(image, detection_scale);
  sort_reading_order(boxes);
  std::vector<cv::Mat> crops;
  std::vector<TextBox> kept;
  for (const TextBox& box : boxes) {
    cv::Mat crop = crop_text_box(image, box.points);
    if (crop.cols < 1 || crop.rows < 1) continue;
    crops.push_back(std::move(crop));
    kept.push_back(box);
  }
  if (cls_) turn_upside_down_image(crops);
  std::vector<RecognizedText> texts = recall_or_compute(
      texts_, crops, [this](const std::vector<cv::Mat>& unknown) { return rec_.recognize(unknown); });
  std::vector<OcrLine> lines;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (texts[i].text.empty() || texts[i].score < kDropScore) continue;
    lines.push_back(make_line(kept[i], std::move(texts[i])));
  }
  return lines;
}

void PpOcrEngine::turn_upside_down_image(std::vector<cv::Mat>& crops) {
  // A screen's text is all upright or, in a picture turned over, all upside down. Trusted
  // line by line, the classifier turned short upright words and times over, and they read
  // backwards; the majority of its longest lines decides for every line instead.
  std::vector<cv::Mat> voters = crops;  // headers only: the pixels are shared
  const std::size_t count = std::min(kDirectionVoters, voters.size());
  std::partial_sort(voters.begin(), voters.begin() + static_cast<std::ptrdiff_t>(count), voters.end(),
                    [](const cv::Mat& a, const cv::Mat& b) { return a.cols > b.cols; });
  voters.resize(count);
  const std::vector<bool> upside_down =
      recall_or_compute(directions_, voters, [this](const std::vector<cv::Mat>& unknown) {
        return cls_->upside_down(unknown);
      });
  const auto turned = std::count(upside_down.begin(), upside_down.end(), true);
  if (2 * static_cast<std::size_t>(turned) <= voters.size()) return;
  for (cv::Mat& crop : crops) cv::rotate(crop, crop, cv::ROTATE_180);
}

}  // namespace quelora
