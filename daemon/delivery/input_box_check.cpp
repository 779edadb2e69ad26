#include "daemon/delivery/input_box_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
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

using Colour = std::array<int, 3>;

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

InputTextArea input_text_area(int width, int height, const WindowLayout& layout) {
  const int left = layout.chat_start_x + kMargin;
  const int top = height - layout.input_h + kToolbarRows;
  const int button_top = std::max(top, height - kButtonRowHeight);
  return InputTextArea{Rect{left, top, width - kMargin, button_top},
                       Rect{left, button_top, width - kButtonColumns, height - kMargin + 2}};
}

bool input_box_has_text(const Image& frame, const WindowLayout& layout) {
  const InputTextArea area = input_text_area(frame.width, frame.height, layout);
  const auto is_ink = ink_on(box_colour(frame, area));
  const std::size_t ink = count_pixels(frame, area.above_button, is_ink) + count_pixels(frame, area.beside_button, is_ink);
  return ink > kInputInkPixels;
}

std::vector<bool> input_box_ink(const Image& frame, const WindowLayout& layout) {
  const InputTextArea area = input_text_area(frame.width, frame.height, layout);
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
