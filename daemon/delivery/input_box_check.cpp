#include "daemon/delivery/input_box_check.h"

#include <algorithm>

#include "common/pixel_count.h"

namespace quelora {

namespace {

constexpr int kToolbarRows = 38;     // the tool bar's icons at the top of the input area
constexpr int kButtonRowHeight = 50; // the send button's row at its bottom
constexpr int kButtonColumns = 130;  // the send button and the margin left of it
constexpr int kMargin = 10;

}  // namespace

InputTextArea input_text_area(int width, int height, const WindowLayout& layout) {
  const int left = layout.chat_start_x + kMargin;
  const int top = height - layout.input_h + kToolbarRows;
  const int button_top = std::max(top, height - kButtonRowHeight);
  return InputTextArea{Rect{left, top, width - kMargin, button_top},
                       Rect{left, button_top, width - kButtonColumns, height - kMargin + 2}};
}

bool is_input_ink(int r, int g, int b) { return std::min({r, g, b}) < 200; }

bool input_box_has_text(const Image& frame, const WindowLayout& layout) {
  const InputTextArea area = input_text_area(frame.width, frame.height, layout);
  const std::size_t ink =
      count_pixels(frame, area.above_button, is_input_ink) + count_pixels(frame, area.beside_button, is_input_ink);
  return ink > kInputInkPixels;
}

std::vector<bool> input_box_ink(const Image& frame, const WindowLayout& layout) {
  const InputTextArea area = input_text_area(frame.width, frame.height, layout);
  std::vector<bool> ink;
  // The pixel counter walks the clipped area row by row; it only serves as the walk here.
  const auto note_ink = [&ink](int r, int g, int b) {
    ink.push_back(is_input_ink(r, g, b));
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
