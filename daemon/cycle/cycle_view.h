// What the first half of a cycle hands to the second: the frame as read, and whose
// conversation is taken to be open.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"
#include "daemon/core/daemon_settings.h"
#include "daemon/ocr/ocr_line.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/session_survey.h"
#include "platform/platform.h"

namespace quelora {

struct CycleView {
  platform::WindowHandle hwnd = 0;
  const DaemonSettings& settings;
  const Image& frame;
  WindowLayout layout;
  Rect chat_box;                       // chat_crop_box of the frame
  const std::vector<OcrLine>& lines;   // the full-frame pass
  std::string active_right_title;      // possibly empty
  std::optional<std::string> current_active_target;  // whitelist entry, or none
  const std::vector<RedBadgeCandidate>& red_badge_candidates;
};

}  // namespace quelora
