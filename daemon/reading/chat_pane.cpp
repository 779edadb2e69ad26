#include "daemon/reading/chat_pane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "common/unicode_text.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/line_backdrop.h"
#include "daemon/reading/name_match.h"
#include "daemon/reading/pixel_counts.h"
#include "daemon/reading/time_labels.h"

namespace quelora {
namespace {

constexpr std::string_view kBubbleJoiner = "，";
// Lines less than this far below a bubble's last line (same direction) belong to it.
constexpr double kBubbleLineGap = 40.0;
constexpr int kBubbleGreenMoreThanPixels = 15;
// Shares of the ring just outside a line's box: green for the owner's bubble, the pane's own
// colour for text drawn straight on the pane.
constexpr double kGreenFillShare = 0.5;
constexpr double kOnPaneShare = 0.6;
constexpr double kFlatFillShare = 0.35;
// Share of a box's own pixels that green writing covers; a small green logo beside grey text
// covers less.
constexpr double kGreenInkShare = 0.12;

// Lines of one time label lie within this many pixels of each other's centre (100-125 %).
constexpr double kTimeLabelRowPlay = 8.0;
// A time label's centre lies within this of the pane's middle; the pane's measured edge may
// be off by about 30 px where the frame shows none.
constexpr double kTimeLabelCentrePlay = 48.0;

// Window controls and toolbar labels the OCR finds in the header band.
constexpr std::array<std::string_view, 18> kHeaderWords = {"最小化", "最大化", "关闭", "设置", "聊天信息", "搜索",
                                                           "表情",   "发送",   "文件", "截图", "语音聊天", "视频聊天",
                                                           "…",      "...",    "口",   "-",    "x",        "X"};

// Client notices and OCR garbage of the history pane, dropped wherever they occur in a line.
constexpr std::array<std::string_view, 5> kNoticeFragments = {"P以H白", "y< o O", "查看更多", "以下为新消息",
                                                              "置顶聊天"};
// Labels that are not messages (day separators are time labels).
constexpr std::array<std::string_view, 3> kNonMessageTexts = {"查看更多消息", "重新编辑", "发送"};
// Transfers, payments and recalls: shown in the history but nothing to answer.
constexpr std::array<std::string_view, 6> kNonMessagePrefixes = {"[转账]",   "微信转账", "已收款",
                                                                 "已被接收", "￥",       "你撤回了一条消息"};

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view f) { return text.find(f) != std::string_view::npos; });
}

template <std::size_t N>
bool starts_with_any(std::string_view text, const std::array<std::string_view, N>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

bool is_non_message(std::string_view text) {
  return text.empty() || contains_any(text, kNoticeFragments) || is_time_label(text) ||
         is_one_of(text, kNonMessageTexts) || starts_with_any(text, kNonMessagePrefixes) ||
         text.find("拍了拍") != std::string_view::npos;
}

bool in_history_band(const OcrLine& line, const WindowLayout& layout) {
  const double cx = line.center_x();
  const double cy = line.center_y();
  return cx > layout.chat_start_x + scaled_px(layout, 12) && layout.header_h + scaled_px(layout, 12) < cy &&
         cy < input_area_top(layout);
}

// The owner's bubbles are green; the box is grown a little so the bubble's padding is included.
bool has_green_background(const Image& frame, const BoxExtent& box, const WindowLayout& layout) {
  const int dx = stretched_px(layout, 15), dy = stretched_px(layout, 8);
  const Rect grown{std::max(0, trunc_to_int(box.min_x - dx)), std::max(0, trunc_to_int(box.min_y - dy)),
                   std::min(frame.width, trunc_to_int(box.max_x + dx)),
                   std::min(frame.height, trunc_to_int(box.max_y + dy))};
  return count_bubble_green_pixels(frame, grown) > kBubbleGreenMoreThanPixels;
}

bool has_green_ink(const Image& frame, const BoxExtent& box) {
  const Rect inside{std::max(0, trunc_to_int(box.min_x)), std::max(0, trunc_to_int(box.min_y)),
                    std::min(frame.width, trunc_to_int(box.max_x)), std::min(frame.height, trunc_to_int(box.max_y))};
  if (inside.empty()) return false;
  const double area = static_cast<double>(inside.right - inside.left) * (inside.bottom - inside.top);
  const int green = count_bubble_green_pixels(frame, inside);
  return green > kBubbleGreenMoreThanPixels && green >= kGreenInkShare * area;
}

struct BubbleLine {
  double cy = 0.0;
  bool is_incoming = false;
  std::string text;
};

std::vector<BubbleLine> message_lines(const std::vector<OcrLine>& res, const Image& frame, const WindowLayout& layout) {
  // Contacts' bubbles hug the left edge; anything starting right of this line is the owner's.
  const int incoming_limit = layout.chat_start_x + trunc_to_int(0.55 * (frame.width - layout.chat_start_x));
  const Colour pane = dominant_colour(frame, chat_crop_box(frame.width, frame.height, layout));
  std::vector<BubbleLine> lines;
  for (const OcrLine& line : res) {
    const std::string_view text = trim_white_space(line.text);
    if (is_non_message(text) || !in_history_band(line, layout)) continue;
    const BoxExtent box = box_extent(line.box);
    const LineBackdrop backdrop = line_backdrop(frame, box);
    // The owner's bubble is a green fill all round the text; green text on a pill, a glyph or an
    // icon beside a line leaves most of its surroundings in another colour. A box that reaches
    // past the bubble's padding has the fill inside it instead.
    const bool on_green_fill = has_green_background(frame, box, layout) &&
                               (backdrop.green_share >= kGreenFillShare || backdrop.inner_green_share >= kGreenFillShare);
    if (!on_green_fill) {
      // Green writing on a pill is the client's own notice (jump and mention pills).
      if (has_green_ink(frame, box)) continue;
      // Text without a flat fill around it is part of a picture or a video.
      if (backdrop.fill_share < kFlatFillShare) continue;
      // Text straight on the pane is no message: sender labels, times, system notices.
      if (backdrop.fill_share >= kOnPaneShare && same_fill(backdrop.fill, pane)) continue;
      // A ring mostly out on the pane belongs to a box that reaches past a small block (a
      // quote's): the block's fill is the one inside the box.
      const Colour fill = same_fill(backdrop.fill, pane) ? backdrop.inner : backdrop.fill;
      // A quote block belongs to the message it hangs under.
      if (hangs_under_a_block(frame, box, fill, pane, layout)) continue;
      // A card's title, summary and source are no text the contact wrote.
      if (lies_in_a_card(frame, box, fill, pane, layout)) continue;
    }
    const bool incoming = !on_green_fill && box.min_x < incoming_limit;
    lines.push_back({line.center_y(), incoming, std::string(text)});
  }
  std::stable_sort(lines.begin(), lines.end(), [](const BubbleLine& a, const BubbleLine& b) { return a.cy < b.cy; });
  return lines;
}

}  // namespace

Rect title_strip(const WindowLayout& layout) {
  return Rect{layout.chat_start_x, 0, std::max(layout.chat_start_x, layout.buttons_left), layout.header_h};
}

std::string extract_active_chat_title(const std::vector<OcrLine>& res, const WindowLayout& layout) {
  const Rect strip = title_strip(layout);
  std::string title;
  for (const OcrLine& line : res) {
    const std::string_view text = trim_white_space(line.text);
    const double cx = line.center_x();
    const bool in_strip = strip.left <= cx && cx <= strip.right && line.center_y() <= strip.bottom;
    if (!in_strip || is_one_of(text, kHeaderWords)) continue;
    if (!title.empty()) title += ' ';
    title += text;
    if (ends_with_member_count(text)) break;
  }
  return title;
}

std::vector<ChatBubble> parse_chat_bubbles_chromatic(const std::vector<OcrLine>& res, const Image& img_rgb,
                                                     const WindowLayout& layout) {
  std::vector<ChatBubble> bubbles;
  for (BubbleLine& line : message_lines(res, img_rgb, layout)) {
    // Compared with the bubble's last line, so a tall bubble of many close lines stays one.
    if (!bubbles.empty() && bubbles.back().is_incoming == line.is_incoming &&
        std::abs(line.cy - bubbles.back().last_y) < kBubbleLineGap * reader_stretch(layout)) {
      bubbles.back().text.append(kBubbleJoiner).append(line.text);
      bubbles.back().last_y = line.cy;
    } else {
      bubbles.push_back({line.is_incoming, line.cy, line.cy, std::move(line.text)});
    }
  }
  return bubbles;
}

std::optional<HistoryTimeLabel> newest_time_label_above(const std::vector<OcrLine>& res, const WindowLayout& layout,
                                                        double y, double now) {
  struct Piece {
    double cy, cx, min_x, max_x;
    std::string text;
  };
  std::vector<Piece> pieces;
  for (const OcrLine& line : res) {
    const std::string_view text = trim_white_space(line.text);
    if (text.empty() || !in_history_band(line, layout) || line.center_y() >= y) continue;
    const BoxExtent box = box_extent(line.box);
    pieces.push_back({line.center_y(), line.center_x(), box.min_x, box.max_x, std::string(text)});
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.cy < b.cy; });
  const double pane_middle = (layout.chat_start_x + layout.total_w_px) / 2.0;
  const double same_row = stretched_px(layout, kTimeLabelRowPlay);
  std::optional<HistoryTimeLabel> newest;
  for (std::size_t first = 0; first < pieces.size();) {
    // OCR may read "昨天" and "14:20" of one pill as two lines side by side.
    std::size_t end = first + 1;
    while (end < pieces.size() && pieces[end].cy - pieces[first].cy < same_row) ++end;
    std::vector<Piece> row(pieces.begin() + static_cast<std::ptrdiff_t>(first),
                           pieces.begin() + static_cast<std::ptrdiff_t>(end));
    std::sort(row.begin(), row.end(), [](const Piece& a, const Piece& b) { return a.cx < b.cx; });
    std::string text;
    double left = row.front().min_x, right = row.front().max_x;
    for (const Piece& piece : row) {
      if (!text.empty()) text += ' ';
      text += piece.text;
      left = std::min(left, piece.min_x);
      right = std::max(right, piece.max_x);
    }
    // Bubbles hug the pane's sides; only the client's own labels sit in its middle.
    const bool centred = std::abs((left + right) / 2.0 - pane_middle) <= stretched_px(layout, kTimeLabelCentrePlay);
    const std::optional<double> moment = centred ? time_label_moment(text, now) : std::nullopt;
    if (moment) newest = HistoryTimeLabel{row.front().cy, text, *moment};
    first = end;
  }
  return newest;
}

PendingMessages extract_pending_incoming_messages(const std::vector<ChatBubble>& chat_bubbles) {
  const auto last_outgoing =
      std::find_if(chat_bubbles.rbegin(), chat_bubbles.rend(), [](const ChatBubble& b) { return !b.is_incoming; });
  PendingMessages pending;
  pending.bubbles.assign(last_outgoing.base(), chat_bubbles.end());
  for (const ChatBubble& bubble : pending.bubbles) {
    const std::string_view text = trim_white_space(bubble.text);
    if (text.empty()) continue;
    if (!pending.text.empty()) pending.text.append(kBubbleJoiner);
    pending.text.append(text);
  }
  return pending;
}

}  // namespace quelora
