// What the daemon derives from the OCR lines of one frame: the session-list survey, the
// title and target, the chat bubbles and the pending text.
#pragma once

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/image.h"
#include "common/settings.h"
#include "daemon/ocr/ocr_line.h"

namespace quelora {

// The settings as the daemon reads them (its fallback object when `file` is empty or
// missing); service keys are left unread, since the report never needs them.
Settings inspect_settings(const std::filesystem::path& file);

// Lines back from the form lines_json writes.
std::vector<OcrLine> lines_from_json(const nlohmann::ordered_json& lines);

// `ocr_report` is inspect_report of `frame`: its "frame_lines" and "chat_lines" are read again.
nlohmann::ordered_json reading_report(const Image& frame, const nlohmann::ordered_json& ocr_report,
                                      const Settings& settings);

}  // namespace quelora
