#include "daemon/ocr/ocr_passes.h"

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

double frame_ratio(int width) {
  return width > kFullFrameMaxWidth ? static_cast<double>(kReducedFrameWidth) / width : 1.0;
}

std::vector<OcrLine> ocr_frame(OcrEngine& engine, const Image& frame) {
  return engine.recognize(frame, frame_ratio(frame.width));
}

std::vector<OcrLine> ocr_crop(OcrEngine& engine, const Image& frame, const Rect& area) {
  if (area.empty()) return {};
  std::vector<OcrLine> lines = engine.recognize(crop_image(frame, area), frame_ratio(area.width()));
  shift_boxes(lines, area.left, area.top);
  return lines;
}

}  // namespace quelora
