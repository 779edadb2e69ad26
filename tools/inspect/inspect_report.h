// What the daemon sees in one frame, as JSON.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "common/geometry.h"
#include "common/image.h"
#include "daemon/ocr/ocr_line.h"
#include "daemon/ocr/window_layout.h"

namespace quelora {

nlohmann::ordered_json layout_json(const WindowLayout& layout);
nlohmann::ordered_json rect_json(const Rect& rect);
// Each line as {"text", "score", "box": [[x, y] x 4]} in frame pixels.
nlohmann::ordered_json lines_json(const std::vector<OcrLine>& lines);

// The layout, the chat crop box and the lines of both OCR passes.
nlohmann::ordered_json inspect_report(OcrEngine& engine, const Image& frame);

}  // namespace quelora
