// The PP-OCR pipeline: detection, optional direction classification, recognition.
#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "daemon/ocr/cls_net.h"
#include "daemon/ocr/crop_memo.h"
#include "daemon/ocr/det_net.h"
#include "daemon/ocr/ocr_line.h"
#include "daemon/ocr/ocr_models.h"
#include "daemon/ocr/ort_api.h"
#include "daemon/ocr/rec_net.h"

namespace quelora {

class PpOcrEngine final : public OcrEngine {
 public:
  // Creates the sessions once. Needs a loaded runtime (load_ort_runtime); throws
  // Ort::Exception when a network cannot be created from its bytes. With
  // `remembered_lines` > 0 the texts and directions of that many recent line crops are
  // kept, and a crop seen again is neither recognised nor classified again.
  PpOcrEngine(const OcrModelSet& models, int threads, std::size_t remembered_lines = 0);

  // Never throws: a failing run reads as no text.
  std::vector<OcrLine> recognize(const Image& image, double detection_scale) override;
  // The working memory of the largest frame read is kept while readings come, as mapping
  // it afresh more than doubles the next full pass's time; after a quiet minute it is given
  // back, or the daemon would hold it all day. Never throws.
  void on_pause(double now) override;
  bool holds_working_memory() const { return holds_working_memory_; }

  const CropMemo<RecognizedText>& remembered_texts() const { return texts_; }
  const CropMemo<bool>& remembered_directions() const { return directions_; }

 private:
  std::vector<OcrLine> read_lines(const cv::Mat& image, double detection_scale);
  // Turns every crop half a turn when most of the longest read as upside down.
  void turn_upside_down_image(std::vector<cv::Mat>& crops);

  Ort::Env env_;
  Ort::SessionOptions options_;
  DbNet det_;
  std::optional<AngleNet> cls_;
  CrnnNet rec_;
  CropMemo<RecognizedText> texts_;
  CropMemo<bool> directions_;  // true: the crop reads upside down
  bool read_since_pause_ = false;
  bool holds_working_memory_ = false;
  double last_reading_ = 0.0;  // the pause after it, in monotonic seconds
};

// The runtime environment of the engine: one pool of `threads` intra-op threads that every
// session uses. With a pool per session, the workers of the network that had just run kept
// spinning and took the cores from the next one.
Ort::Env make_ocr_env(int threads);

// Session settings of the detector and the classifier: the environment's thread pool, and
// one memory arena registered with the environment and shared by all sessions.
Ort::SessionOptions ocr_session_options(Ort::Env& env);

// Session settings of the recognizer: the same arena (ocr_session_options first), but each
// run on the thread that calls it. A line batch is too small to keep two cores busy, so
// batches run side by side instead: recognition of a screen took about a quarter less.
Ort::SessionOptions caller_thread_session_options();

// A copy of a non-empty image in the networks' channel order.
cv::Mat network_image(const Image& image);

// The line inside a box, straightened to an upright rectangle (exposed for tests).
cv::Mat crop_text_box(const cv::Mat& image, const std::array<cv::Point2f, 4>& box);

}  // namespace quelora
