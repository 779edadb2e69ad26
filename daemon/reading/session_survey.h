// Reading the session list: its lines, the highlighted row and the rows with unread badges.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"
#include "daemon/ocr/ocr_line.h"

namespace quelora {

struct WindowLayout;

// One OCR line inside the session list band.
struct SessionItem {
  double cy = 0.0;
  double cx = 0.0;
  std::string text;  // trimmed
  std::array<PointF, 4> box{};
};

// A row that shows an unread badge; name is the matched whitelist entry in whitelist mode,
// the row's text otherwise.
struct RedBadgeCandidate {
  double cy = 0.0;
  std::string name;
  friend bool operator==(const RedBadgeCandidate&, const RedBadgeCandidate&) = default;
};

struct SessionSurvey {
  std::vector<SessionItem> items;                       // sorted by cy
  std::optional<std::string> active_green_text;         // text of the highlighted row
  std::vector<RedBadgeCandidate> red_badge_candidates;  // top to bottom
};

// Whether a line lies in the session list band: between the icon bar and the chat pane, from
// under the search box down to 20 px above the frame's bottom. The survey and the re-opening of
// a conversation before a send use this one band.
bool lies_in_session_list(const OcrLine& line, const WindowLayout& layout);

// Where a click opens a row of the session list: left of the middle of the list's width, on
// the row's name, clear of the avatar and the time.
double session_row_click_x(const WindowLayout& layout);

// `lines` are the full-frame OCR lines of `frame`, in frame coordinates. The whitelist mode
// and both lists come from the settings as the scan cycle reads them.
SessionSurvey survey_session_list(const Image& frame, const std::vector<OcrLine>& lines, const WindowLayout& layout,
                                  bool whitelist_mode, const std::vector<std::string>& whitelist,
                                  const std::vector<std::string>& blacklist);

// True when a red unread badge sits at the avatar's top-right corner, just left of the
// top edge of the text box.
bool has_red_badge_by_text_anchor(const Image& arr, const std::array<PointF, 4>& text_box, const WindowLayout& layout);

}  // namespace quelora
