/*
 * Looks an image up by size, detection scale and pixel digest among two stored readings, and runs
 * the wrapped engine only when neither matches.
 */
#include "daemon/cycle/ocr_reuse.h"

#include <utility>

namespace quelora {

std::vector<OcrLine> ReusingOcrEngine::recognize(const Image& image, double detection_scale) {
  const platform::Md5Digest digest = platform::md5_digest(image.rgb.data(), image.rgb.size());
  for (std::size_t i = 0; i < readings_.size(); ++i) {
    std::optional<Reading>& reading = readings_[i];
    if (reading && reading->width == image.width && reading->height == image.height &&
        reading->detection_scale == detection_scale && reading->digest == digest) {
      ++counts_.hits;
      // A hit in slot 1 moves to the front, so the next miss drops the reading used longer ago.
      std::swap(readings_[0], reading);
      return readings_[0]->lines;
    }
  }
  ++counts_.misses;
  std::vector<OcrLine> lines = engine_.recognize(image, detection_scale);
  readings_[1] = std::move(readings_[0]);
  readings_[0] = Reading{image.width, image.height, detection_scale, digest, lines};
  return lines;
}

}  // namespace quelora
