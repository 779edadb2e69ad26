/*
 * Builds the JSON report on one frame: it measures the window layout, derives the chat crop from
 * it, then runs OCR over the frame and over the crop. The small converters turn each result into
 * JSON, and ordered_json keeps the keys in the order written here.
 */
#include "tools/inspect/inspect_report.h"

#include "daemon/ocr/ocr_passes.h"

namespace quelora {

nlohmann::ordered_json layout_json(const WindowLayout& layout) {
  return {{"sidebar_w", layout.sidebar_w},   {"chat_start_x", layout.chat_start_x},
          {"header_h", layout.header_h},     {"input_h", layout.input_h},
          {"total_w_px", layout.total_w_px}, {"total_h_px", layout.total_h_px},
          {"scale", layout.scale},           {"scale_measured", layout.scale_measured},
          {"header_found", layout.header_found}, {"buttons_left", layout.buttons_left},
          {"input",
           {{"found", layout.input.found},
            {"outlined", layout.input.outlined},
            {"top", layout.input.top},
            {"text_top", layout.input.text_top},
            {"text_bottom", layout.input.text_bottom}}}};
}

nlohmann::ordered_json rect_json(const Rect& rect) {
  return nlohmann::ordered_json::array({rect.left, rect.top, rect.right, rect.bottom});
}

nlohmann::ordered_json lines_json(const std::vector<OcrLine>& lines) {
  // Starting from an explicit array makes a frame without text give [] instead of null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const OcrLine& line : lines) {
    nlohmann::ordered_json box = nlohmann::ordered_json::array();
    // Two numbers in braces become a nested [x, y] array, so the corners stay separate pairs.
    for (const PointF& p : line.box) box.push_back({p.x, p.y});
    out.push_back({{"text", line.text}, {"score", line.score}, {"box", box}});
  }
  return out;
}

nlohmann::ordered_json inspect_report(OcrEngine& engine, const Image& frame) {
  // Measured once, because the crop and both OCR passes must use the same layout and scale.
  const WindowLayout layout = measure_wechat_layout(frame);
  const Rect crop = chat_crop_box(frame.width, frame.height, layout);
  return {{"layout", layout_json(layout)},
          {"chat_crop_box", rect_json(crop)},
          {"frame_lines", lines_json(ocr_frame(engine, frame, layout.scale))},
          {"chat_lines", lines_json(ocr_crop(engine, frame, crop, layout.scale))}};
}

}  // namespace quelora
