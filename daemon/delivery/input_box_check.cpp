#include "daemon/delivery/input_box_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "common/pixel_count.h"

namespace quelora {

namespace {

constexpr int kToolbarRows = 38;     // the tool bar's icons at the top of the input area
constexpr int kButtonRowHeight = 50; // the send button's row at its bottom
constexpr int kButtonColumns = 130;  // the send button and the margin left of it
constexpr int kMargin = 10;
// Strongest channel step from the box's colour that makes a pixel ink: text is far from the
// box's colour in every theme, the box's faint outline and shading are not.
constexpr int kInkContrast = 56;

// The 4.x box: its bottom outline lies within this many rows of the frame's bottom, its top
// outline within this many rows above that (162 on the captures), and its tool bar and send
// button take this many rows above the bottom outline.
constexpr int kBoxBottomReach = 30;
constexpr int kBoxTopReach = 300;
constexpr int kBoxBottomBarRows = 48;
// At least one line of text fits between the top outline and the bottom row.
constexpr int kBoxMinTextRows = 24;
// An outline row runs in one colour across this share of the pane's width, text never does.
constexpr double kOutlineShare = 0.8;
constexpr int kOutlineStep = 6;
constexpr int kOutlineTolerance = 2;

using Colour = std::array<int, 3>;

Colour colour_at(const Image& frame, int x, int y) {
  const std::uint8_t* p = frame.pixel(x, y);
  return {p[0], p[1], p[2]};
}

int step(const Colour& a, const Colour& b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Whether row y is a thin line across the pane: one colour over most of its width, unlike the
// rows a few pixels above and below it.
bool is_outline_row(const Image& frame, int y, int left, int right, int x_mid) {
  const Colour line = colour_at(frame, x_mid, y);
  const Colour above = colour_at(frame, x_mid, std::max(0, y - 3));
  const Colour below = colour_at(frame, x_mid, std::min(frame.height - 1, y + 3));
  if (step(line, above) < kOutlineStep || step(line, below) < kOutlineStep) return false;
  int same = 0;
  for (int x = left; x < right; ++x) same += step(colour_at(frame, x, y), line) <= kOutlineTolerance;
  return same >= kOutlineShare * (right - left);
}

// The top and bottom outline rows of the 4.x input box; none on 3.9's plain area.
std::optional<std::pair<int, int>> outlined_box_rows(const Image& frame, const WindowLayout& layout) {
  const int left = layout.chat_start_x + 3 * kMargin, right = frame.width - 3 * kMargin;
  if (right - left < kButtonColumns || frame.height < kBoxBottomReach + kBoxBottomBarRows) return std::nullopt;
  const int x_mid = (left + right) / 2;
  int bottom = -1;
  for (int y = frame.height - 1; y >= frame.height - kBoxBottomReach && bottom < 0; --y)
    if (is_outline_row(frame, y, left, right, x_mid)) bottom = y;
  if (bottom < 0) return std::nullopt;
  const int highest = std::max(layout.header_h, bottom - kBoxTopReach);
  for (int y = bottom - kBoxBottomBarRows - kBoxMinTextRows; y >= highest; --y)
    if (is_outline_row(frame, y, left, right, x_mid)) return std::make_pair(y, bottom);
  return std::nullopt;
}

// The box's own colour: the commonest colour of its text area (white, light grey, or the
// dark theme's grey). Text, however long, covers far fewer pixels than the flat box.
Colour box_colour(const Image& frame, const InputTextArea& area) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  const auto tally = [&counts](int r, int g, int b) {
    ++counts[static_cast<std::uint32_t>(r << 16 | g << 8 | b)];
    return false;
  };
  count_pixels(frame, area.above_button, tally);
  count_pixels(frame, area.beside_button, tally);
  if (counts.empty()) return {255, 255, 255};
  const auto commonest = std::max_element(counts.begin(), counts.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::uint32_t rgb = commonest->first;
  return {static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
}

// A pixel test for ink on a box of the given colour.
auto ink_on(const Colour& box) {
  return [box](int r, int g, int b) {
    return std::max({std::abs(r - box[0]), std::abs(g - box[1]), std::abs(b - box[2])}) >= kInkContrast;
  };
}

}  // namespace

InputTextArea input_text_area(const Image& frame, const WindowLayout& layout) {
  const int width = frame.width, height = frame.height;
  const int left = layout.chat_start_x + kMargin;
  if (const auto rows = outlined_box_rows(frame, layout)) {
    // Inside the outline, clear of its rounded corners.
    const Rect text{left + kMargin, rows->first + kMargin / 2, width - 2 * kMargin, rows->second - kBoxBottomBarRows};
    return InputTextArea{text, Rect{}};
  }
  const int top = height - layout.input_h + kToolbarRows;
  const int button_top = std::max(top, height - kButtonRowHeight);
  return InputTextArea{Rect{left, top, width - kMargin, button_top},
                       Rect{left, button_top, width - kButtonColumns, height - kMargin + 2}};
}

bool input_box_has_text(const Image& frame, const WindowLayout& layout) {
  const InputTextArea area = input_text_area(frame, layout);
  const auto is_ink = ink_on(box_colour(frame, area));
  const std::size_t ink = count_pixels(frame, area.above_button, is_ink) + count_pixels(frame, area.beside_button, is_ink);
  return ink > kInputInkPixels;
}

std::vector<bool> input_box_ink(const Image& frame, const WindowLayout& layout) {
  const InputTextArea area = input_text_area(frame, layout);
  std::vector<bool> ink;
  const auto is_ink = ink_on(box_colour(frame, area));
  // The pixel counter walks the clipped area row by row; it only serves as the walk here.
  const auto note_ink = [&ink, &is_ink](int r, int g, int b) {
    ink.push_back(is_ink(r, g, b));
    return false;
  };
  count_pixels(frame, area.above_button, note_ink);
  count_pixels(frame, area.beside_button, note_ink);
  return ink;
}

bool same_input_ink(const std::vector<bool>& a, const std::vector<bool>& b) {
  if (a.size() != b.size()) return false;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  return differing <= kInputInkPixels;
}

}  // namespace quelora
