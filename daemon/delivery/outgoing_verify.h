// After a paste and Enter: does a new capture show an own (green) bubble just above the
// input box?
#pragma once

#include "common/image.h"
#include "daemon/ocr/window_layout.h"
#include "platform/platform.h"

namespace quelora {

// Fewest green pixels that count as a bubble in the verification region.
inline constexpr std::size_t kVerifyGreenPixels = 18;

// The region checked on a frame of the given size, with the layout of the send's first
// capture: the lowest 220 rows of the history plus the input area's top 15 rows, without
// the chat pane's left fifth and the last 10 columns.
Rect verification_region(int width, int height, const WindowLayout& layout);

// Green: G exceeds R and B by more than 18 and is above 45.
bool is_bubble_green(int r, int g, int b);

// True when the region of `frame` holds at least kVerifyGreenPixels green pixels.
bool frame_shows_outgoing_bubble(const Image& frame, const WindowLayout& layout);

// Waits 0.22 s, captures afresh and checks it; false when there is no frame or anything fails.
bool verify_outgoing_bubble_success(platform::Platform& os, platform::WindowHandle hwnd, const WindowLayout& layout);

}  // namespace quelora
