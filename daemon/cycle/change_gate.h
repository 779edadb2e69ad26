// The change gate: a cycle whose window shows nothing new since the last full scan, less
// than a second ago, ends before any OCR pass.
#pragma once

#include <string>

#include "common/geometry.h"
#include "common/image.h"
#include "daemon/core/daemon_context.h"
#include "daemon/ocr/window_layout.h"

namespace quelora {

// Every row, columns 0 up to chat_start_x cut at the frame's right edge: icon bar and list.
Rect sidebar_region(const Image& frame, const WindowLayout& layout);

// Badge red as the gate sees it: R >= 190, G <= 115, B <= 115 and R > G + 55.
bool is_gate_red(int r, int g, int b);

// At least 15 badge-red pixels anywhere in the sidebar region.
bool sidebar_red_present(const Image& frame, const WindowLayout& layout);

// MD5 of the region's pixels (R, G, B, row by row); an empty region digests zero bytes.
std::string region_digest(const Image& frame, const Rect& area);

// True when this cycle must scan fully, which is then recorded in the gate state (before
// any later step, so a full scan that fails still counts). `chat_box` is the frame's
// chat_crop_box; `now` the monotonic time.
bool needs_full_scan(DaemonState& state, const Image& frame, const WindowLayout& layout, const Rect& chat_box,
                     double now);

// After an unread switch: the next cycle scans fully whatever it sees.
void reset_change_gate(DaemonState& state);

}  // namespace quelora
