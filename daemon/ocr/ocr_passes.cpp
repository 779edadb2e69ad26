#include "daemon/ocr/ocr_passes.h"

#include <algorithm>

namespace quelora {

namespace {

void shift_boxes(std::vector<OcrLine>& lines, double dx, double dy) {
  for (OcrLine& line : lines) {
    for (PointF& p : line.box) {
      p.x += dx;
      p.y += dy;
    }
  }
}

}  // namespace

double frame_ratio(int width, double ui_scale) {
  if (width <= kFullFrameMaxWidth) return 1.0;
  const double legible = ui_scale > 0.0 ? kMinTextRatioAt100 / ui_scale : 1.0;
  return std::min(1.0, std::max(static_cast<double>(kReducedFrameWidth) / width, legible));
}

std::vector<OcrLine> ocr_frame(OcrEngine& engine, const Image& frame, double ui_scale) {
  return engine.recognize(frame, frame_ratio(frame.width, ui_scale));
}

std::vector<OcrLine> ocr_crop(OcrEngine& engine, const Image& frame, const Rect& area, double ui_scale) {
  if (area.empty()) return {};
  std::vector<OcrLine> lines = engine.recognize(crop_image(frame, area), frame_ratio(area.width(), ui_scale));
  shift_boxes(lines, area.left, area.top);
  return lines;
}

}  // namespace quelora
