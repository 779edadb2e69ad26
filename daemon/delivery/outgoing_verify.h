// Whether a send became visible: the history's lowest message is an own (green) bubble that
// was not at that place before the attempt. Old green elsewhere in the pane proves nothing.
#pragma once

#include <optional>
#include <string_view>

#include "common/image.h"
#include "daemon/ocr/window_layout.h"
#include "platform/platform.h"

namespace quelora {

// Fewest green pixels that make the lowest message an own bubble.
inline constexpr std::size_t kVerifyGreenPixels = 18;

// Green: G exceeds R and B by more than 18 and is above 45.
bool is_bubble_green(int r, int g, int b);

// The message history of a frame of the given size, laid out as the send's first capture:
// the chat pane between the header and the input area.
Rect history_rect(int width, int height, const WindowLayout& layout);

// What the history shows at one moment.
struct HistoryView {
  Image pixels;                 // the history rectangle
  bool has_message = false;     // any ink above the pane's background
  bool lowest_is_green = false; // the lowest message holds an own bubble's green
};

// The lowest message is the lowest run of rows that differ from the pane's background,
// closed by a gap of blank rows; its green is counted right of the pane's left fifth and
// left of the owner's avatar column.
HistoryView read_history(const Image& frame, const WindowLayout& layout);

// True when `after` ends in an own bubble that `before` did not show at that place: the
// lowest message turned green, or it is green and the history moved (a new bubble of the
// same look pushed the old ones up).
bool shows_new_outgoing_bubble(const HistoryView& before, const HistoryView& after);

// Whether a bubble's text as OCR read it is the text we sent: most of the sent text's letters,
// digits and CJK characters (punctuation, spaces and emoji aside, 1/l/i and 0/o alike) are
// there, and not much more. An answer the owner sent from the phone at the same moment is
// not taken for ours.
bool reads_as_sent(std::string_view read, std::string_view sent);

// What one look after Enter found.
enum class BubbleLook {
  new_bubble,          // the history ends in an own bubble it did not show before
  no_new_bubble,       // same conversation, no new own bubble yet
  other_conversation,  // the title strip is not the one the send was proven on
  no_frame,
};

struct VerifyLook {
  BubbleLook result = BubbleLook::no_frame;
  std::optional<Image> frame;  // the capture looked at
};

// Waits `wait` seconds, captures afresh and compares its history with `before`, when its
// title strip is still `strip` (the one the send was proven on): another conversation's
// history proves nothing about this send.
VerifyLook look_for_outgoing_bubble(platform::Platform& os, platform::WindowHandle hwnd, const WindowLayout& layout,
                                    const HistoryView& before, const Image& strip, double wait);

}  // namespace quelora
