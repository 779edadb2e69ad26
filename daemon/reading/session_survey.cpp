#include "daemon/reading/session_survey.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/unicode_text.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/name_match.h"
#include "daemon/reading/pixel_counts.h"
#include "daemon/reading/time_labels.h"

namespace quelora {
namespace {

// A highlighted row fills most of its strip with green; text and avatars alone stay below this.
constexpr int kHighlightMoreThanPixels = 1200;
// An unread badge is a flat red disc or pill, 10 to 20 px tall on the captures (a dot without a
// number is the smallest); red in an avatar's photo is neither flat nor that compact.
constexpr int kBadgeMinSide = 8;
constexpr int kBadgeMaxSide = 40;
constexpr int kBadgeMinPixels = 40;
constexpr double kBadgeMinFill = 0.5;
constexpr double kBadgeMinFlatShare = 0.6;
constexpr double kBadgeMaxWidthPerHeight = 2.5;
constexpr double kBadgeMaxHeightPerWidth = 1.6;
constexpr int kHighlightHalfHeight = 18;
// A highlight fills its row's whole width; the avatar's column at the row's left is left out,
// so a green avatar (the file transfer row's) is no highlight.
constexpr int kAvatarColumn = 64;
// A row's name and the preview under it lie within this of each other (about 24 px apart on
// the 125 % captures, 19 at 100 %); the next row's name is about 40 further down.
constexpr int kSameRowSpan = 30;
// The first row's name sits at a fixed height under the search box (centre y 82 in 3.9 at
// 100 %, 103 at 125 %, 114 in 4.x) whatever the window's height; the search box's own text
// stays above (centre y 37 to 56).
constexpr int kSessionListTop = 65;

std::vector<SessionItem> items_in_list_band(const std::vector<OcrLine>& lines, const WindowLayout& layout) {
  std::vector<SessionItem> items;
  for (const OcrLine& line : lines) {
    if (lies_in_session_list(line, layout))
      items.push_back({line.center_y(), line.center_x(), std::string(trim_white_space(line.text)), line.box});
  }
  std::stable_sort(items.begin(), items.end(), [](const SessionItem& a, const SessionItem& b) { return a.cy < b.cy; });
  return items;
}

// Blank entries would match every row, so they are ignored; the others are searched as stored.
bool is_blacklisted(const std::string& text, const std::vector<std::string>& blacklist) {
  return std::any_of(blacklist.begin(), blacklist.end(), [&](const std::string& entry) {
    return !trim_white_space(entry).empty() && text.find(entry) != std::string::npos;
  });
}

bool is_badge_disc(const RedPatch& patch, const WindowLayout& layout) {
  const int w = patch.bounds.width(), h = patch.bounds.height();
  const double k = reader_stretch(layout);
  const int min_side = stretched_px(layout, kBadgeMinSide), max_side = stretched_px(layout, kBadgeMaxSide);
  return w >= min_side && h >= min_side && w <= max_side && h <= max_side &&
         patch.pixels >= kBadgeMinPixels * k * k && patch.pixels >= kBadgeMinFill * w * h &&
         patch.flat_pixels >= kBadgeMinFlatShare * patch.pixels && w <= kBadgeMaxWidthPerHeight * h &&
         h <= kBadgeMaxHeightPerWidth * w;
}

int highlight_count(const Image& frame, const SessionItem& item, const WindowLayout& layout) {
  const int half = stretched_px(layout, kHighlightHalfHeight);
  const Rect strip{layout.sidebar_w + stretched_px(layout, kAvatarColumn), trunc_to_int(item.cy - half),
                   layout.chat_start_x,
                   std::min(layout.total_h_px, trunc_to_int(item.cy + half))};
  return count_highlight_green_pixels(frame, strip);
}

// Without a whitelist every row of a real contact counts; the client's own rows do not. A name
// cut short matches only by its visible part, and only here: it may lead to a conversation,
// whose title then decides whether it is answered.
NameMatch match_row(const std::string& text, bool whitelist_mode, const std::vector<std::string>& whitelist) {
  if (whitelist_mode) return match_elided_row(text, whitelist).value_or(is_name_matched_strict(text, whitelist));
  const bool own_row = text == "搜索" || text == "微信" || text == "朋友圈";
  if (code_point_count(text) < 2 || own_row) return {};
  return {true, text};
}

}  // namespace

bool lies_in_session_list(const OcrLine& line, const WindowLayout& layout) {
  const double cx = line.center_x();
  const double cy = line.center_y();
  return layout.sidebar_w <= cx && cx <= layout.chat_start_x && stretched_px(layout, kSessionListTop) <= cy &&
         cy <= layout.total_h_px - stretched_px(layout, 20);
}

double session_row_click_x(const WindowLayout& layout) {
  return std::trunc(layout.sidebar_w + 0.45 * (layout.chat_start_x - layout.sidebar_w));
}

SessionSurvey survey_session_list(const Image& frame, const std::vector<OcrLine>& lines, const WindowLayout& layout,
                                  bool whitelist_mode, const std::vector<std::string>& whitelist,
                                  const std::vector<std::string>& blacklist) {
  SessionSurvey survey;
  survey.items = items_in_list_band(lines, layout);
  int best_green = 0;
  std::optional<double> best_cy;
  for (const SessionItem& item : survey.items) {
    if (is_blacklisted(item.text, blacklist)) continue;
    // Strictly greater: on equal counts the upper row keeps the place. A row's time lies on
    // its highlight too, but names nobody; so does the preview under its name, which shows
    // more of the green between its smaller glyphs: the name, read first, keeps the place.
    const int green = is_time_label(item.text) ? 0 : highlight_count(frame, item, layout);
    const double k = reader_stretch(layout);
    const bool under_best = best_cy && item.cy - *best_cy < scaled_px(layout, kSameRowSpan);
    if (green > kHighlightMoreThanPixels * k * k && green > best_green && !under_best) {
      best_green = green;
      best_cy = item.cy;
      survey.active_green_text = item.text;
    }
    NameMatch match = match_row(item.text, whitelist_mode, whitelist);
    if (match.matched && has_red_badge_by_text_anchor(frame, item.box, layout)) {
      survey.red_badge_candidates.push_back({item.cy, std::move(match.entry)});
    }
  }
  return survey;
}

bool has_red_badge_by_text_anchor(const Image& arr, const std::array<PointF, 4>& text_box, const WindowLayout& layout) {
  // The badge sits on the avatar's top-right corner: up to 36 px left of the name, its centre
  // within 20 px of the name's top edge. It is measured whole, so the region is searched with
  // room above and below; a preview line under the name sees the badge's centre above its own
  // region and does not claim it.
  const BoxExtent box = box_extent(text_box);
  const int reach_left = stretched_px(layout, 36), reach_y = stretched_px(layout, 20);
  const Rect region{std::max(0, trunc_to_int(box.min_x - reach_left)), std::max(0, trunc_to_int(box.min_y - reach_y)),
                    std::max(0, trunc_to_int(box.min_x - stretched_px(layout, 3))),
                    std::min(layout.total_h_px, trunc_to_int(box.min_y + reach_y))};
  if (region.empty()) return false;
  const int room = stretched_px(layout, kBadgeMaxSide) / 2;
  const Rect search{region.left, region.top - room, region.right, region.bottom + room};
  for (const RedPatch& patch : badge_red_patches(arr, search)) {
    const int centre_y = (patch.bounds.top + patch.bounds.bottom) / 2;
    if (is_badge_disc(patch, layout) && region.top <= centre_y && centre_y < region.bottom) return true;
  }
  return false;
}

}  // namespace quelora
