// Whether the client's input box already holds text: nothing may be pasted on top of the
// owner's draft or of our own text left from an Enter that never arrived.
#pragma once

#include <vector>

#include "common/image.h"
#include "daemon/ocr/window_layout.h"

namespace quelora {

// Ink pixels beyond which the box holds text: more than a blinking caret.
inline constexpr std::size_t kInputInkPixels = 30;

// The part of the input area where typed text shows. 3.9 draws a plain area with the tool bar
// on top: text shows below it, above and beside the send button. 4.x draws an outlined box
// with the tool bar in its bottom row, beside the send button: text shows above that row, and
// nothing beside the button. Both empty when the layout found no input area.
struct InputTextArea {
  Rect above_button;
  Rect beside_button;
};
InputTextArea input_text_area(const WindowLayout& layout);

// True when the input text area of `frame` shows more than kInputInkPixels of ink: pixels far
// from the box's own colour, which is the area's commonest (light or dark theme alike). Also
// true when the layout found no input area: it cannot be shown empty.
bool input_box_has_text(const Image& frame, const WindowLayout& layout);

// Which pixels of the input text area are ink, row by row over both parts of the area.
std::vector<bool> input_box_ink(const Image& frame, const WindowLayout& layout);

// Two ink pictures of the same box show the same text: they differ in no more pixels than a
// caret has.
bool same_input_ink(const std::vector<bool>& a, const std::vector<bool>& b);

}  // namespace quelora
