#include "daemon/delivery/input_box_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "common/pixel_count.h"

namespace quelora {

namespace {

// Lengths at 100 %: the send button's row at the 3.9 area's bottom and the columns it and its
// margin take, and the margin kept from the area's and the box's sides.
constexpr double kButtonRowHeight = 44;
constexpr double kButtonColumns = 136;
constexpr double kMargin = 8;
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

InputTextArea input_text_area(const WindowLayout& layout) {
  const InputArea& input = layout.input;
  if (!input.found) return InputTextArea{};
  const int width = layout.total_w_px, margin = scaled_px(layout, kMargin);
  const int left = layout.chat_start_x + margin;
  // Inside the 4.x outline, clear of its rounded corners.
  if (input.outlined)
    return InputTextArea{Rect{left + margin, input.text_top, width - 2 * margin, input.text_bottom}, Rect{}};
  const int button_top = std::max(input.text_top, layout.total_h_px - scaled_px(layout, kButtonRowHeight));
  return InputTextArea{Rect{left, input.text_top, width - margin, button_top},
                       Rect{left, button_top, width - scaled_px(layout, kButtonColumns), input.text_bottom}};
}

bool input_box_has_text(const Image& frame, const WindowLayout& layout) {
  // An area that was not found cannot be shown empty.
  if (!layout.input.found) return true;
  const InputTextArea area = input_text_area(layout);
  const auto is_ink = ink_on(box_colour(frame, area));
  const std::size_t ink = count_pixels(frame, area.above_button, is_ink) + count_pixels(frame, area.beside_button, is_ink);
  return ink > kInputInkPixels;
}

std::vector<bool> input_box_ink(const Image& frame, const WindowLayout& layout) {
  const InputTextArea area = input_text_area(layout);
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
