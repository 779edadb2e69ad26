// Reading an unchanged picture again costs an OCR pass for nothing. This engine wraps the
// real one and hands back the last result for an image whose size and pixels are exactly
// those it was read from, read the same way. Boxes stay in the engine's input coordinates, so the passes map
// them onto the frame afterwards as they do for a fresh reading.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "daemon/ocr/ocr_line.h"
#include "platform/md5.h"

namespace quelora {

class ReusingOcrEngine final : public OcrEngine {
 public:
  struct Counts {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
  };

  explicit ReusingOcrEngine(OcrEngine& engine) : engine_(engine) {}

  std::vector<OcrLine> recognize(const Image& image, double detection_scale) override;
  void on_pause(double now) override { engine_.on_pause(now); }

  const Counts& counts() const { return counts_; }

 private:
  struct Reading {
    int width = 0;
    int height = 0;
    double detection_scale = 1.0;
    platform::Md5Digest digest{};
    std::vector<OcrLine> lines;
  };

  OcrEngine& engine_;
  // A cycle runs two passes (the whole frame, then the chat history) on pictures of
  // different sizes; one remembered reading for each keeps memory flat. Most recent first.
  std::array<std::optional<Reading>, 2> readings_;
  Counts counts_;
};

}  // namespace quelora
