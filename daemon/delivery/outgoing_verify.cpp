#include "daemon/delivery/outgoing_verify.h"

#include <algorithm>
#include <cstdlib>

#include "clientwin/window_capture.h"
#include "common/pixel_count.h"
#include "daemon/delivery/title_strip_proof.h"

namespace quelora {

namespace {

// Blank rows that separate two messages (bubbles stand further apart; lines of one bubble
// sit on its filled background).
constexpr int kMessageGapRows = 6;
// A channel this far from the background's is ink.
constexpr int kInkMargin = 12;
// Pixels of ink that make a row part of a message.
constexpr int kRowInkPixels = 2;
// The background is sampled this far right of the pane's left edge, where nothing is drawn.
constexpr int kBackgroundColumn = 6;
// The owner's avatar column at the pane's right edge.
constexpr int kOwnAvatarColumns = 60;

bool row_has_ink(const Image& pixels, int y) {
  const std::uint8_t* bg = pixels.pixel(std::min(kBackgroundColumn, pixels.width - 1), y);
  int ink = 0;
  for (int x = kBackgroundColumn + 2; x < pixels.width - 2; ++x) {
    const std::uint8_t* p = pixels.pixel(x, y);
    const bool differs = std::abs(p[0] - bg[0]) > kInkMargin || std::abs(p[1] - bg[1]) > kInkMargin ||
                         std::abs(p[2] - bg[2]) > kInkMargin;
    if (differs && ++ink >= kRowInkPixels) return true;
  }
  return false;
}

}  // namespace

bool is_bubble_green(int r, int g, int b) { return g > r + 18 && g > b + 18 && g > 45; }

Rect history_rect(int width, int height, const WindowLayout& layout) {
  const int top = std::min(layout.header_h + 1, height);
  return Rect{std::min(layout.chat_start_x, width), top, width, std::max(top, std::min(height, input_area_top(layout)))};
}

HistoryView read_history(const Image& frame, const WindowLayout& layout) {
  HistoryView view;
  view.pixels = crop_image(frame, history_rect(frame.width, frame.height, layout));
  const Image& pixels = view.pixels;
  if (pixels.width <= kBackgroundColumn + 4 || pixels.height == 0) return view;
  const int gap_rows = stretched_px(layout, kMessageGapRows);
  int bottom = pixels.height - 1;
  while (bottom >= 0 && !row_has_ink(pixels, bottom)) --bottom;
  if (bottom < 0) return view;
  view.has_message = true;
  int top = bottom;
  for (int y = bottom - 1, blank = 0; y >= 0 && blank < gap_rows; --y) {
    if (row_has_ink(pixels, y)) {
      top = y;
      blank = 0;
    } else {
      ++blank;
    }
  }
  const int pane_w = pixels.width;
  const Rect band{pane_w / 5, top, std::max(pane_w / 5, pane_w - stretched_px(layout, kOwnAvatarColumns)), bottom + 1};
  view.lowest_is_green = count_pixels(pixels, band, is_bubble_green) >= kVerifyGreenPixels;
  return view;
}

bool shows_new_outgoing_bubble(const HistoryView& before, const HistoryView& after) {
  if (!after.lowest_is_green) return false;
  return !before.lowest_is_green || !same_pixels(before.pixels, after.pixels);
}

VerifyLook look_for_outgoing_bubble(platform::Platform& os, platform::WindowHandle hwnd, const WindowLayout& layout,
                                    const HistoryView& before, const Image& strip, double wait) {
  os.clock.sleep(wait);
  Capture capture = grab_wechat_window(os, hwnd);
  VerifyLook look{BubbleLook::no_frame, std::move(capture.frame)};
  if (!look.frame) return look;
  if (!same_pixels(title_strip_pixels(*look.frame, layout), strip)) {
    look.result = BubbleLook::other_conversation;
  } else {
    look.result = shows_new_outgoing_bubble(before, read_history(*look.frame, layout)) ? BubbleLook::new_bubble
                                                                                      : BubbleLook::no_new_bubble;
  }
  return look;
}

}  // namespace quelora
