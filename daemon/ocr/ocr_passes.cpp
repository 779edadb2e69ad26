#include "daemon/ocr/ocr_passes.h"

#include <opencv2/imgproc.hpp>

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

Image resize_area(const Image& image, int width, int height) {
  Image out(width, height);
  const cv::Mat src(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
  cv::Mat dst(out.height, out.width, CV_8UC3, out.rgb.data());
  cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
  return out;
}

std::vector<OcrLine> ocr_frame(OcrEngine& engine, const Image& frame) {
  const double ratio = frame_ratio(frame.width);
  if (ratio >= 1.0) return engine.recognize(frame);
  const Image reduced = resize_area(frame, kReducedFrameWidth, static_cast<int>(frame.height * ratio));
  std::vector<OcrLine> lines = engine.recognize(reduced);
  for (OcrLine& line : lines) {
    for (PointF& p : line.box) {
      p.x /= ratio;
      p.y /= ratio;
    }
  }
  return lines;
}

std::vector<OcrLine> ocr_crop(OcrEngine& engine, const Image& frame, const Rect& area) {
  if (area.empty()) return {};
  std::vector<OcrLine> lines = engine.recognize(crop_image(frame, area));
  shift_boxes(lines, area.left, area.top);
  return lines;
}

}  // namespace quelora
