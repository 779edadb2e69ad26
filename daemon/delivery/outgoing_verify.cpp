#include "daemon/delivery/outgoing_verify.h"

#include <algorithm>
#include <cstdlib>

#include "clientwin/window_capture.h"
#include "common/pixel_count.h"
#include "common/unicode_text.h"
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

// The characters a reading is compared on: letters and digits (lower case, with OCR's
// look-alikes made one) and CJK ideographs; punctuation, spaces and emoji go.
std::u32string comparable_characters(std::string_view text) {
  std::u32string kept;
  for (char32_t c : decode_utf8(text)) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    if (c == U'1' || c == U'i') c = U'l';
    if (c == U'0') c = U'o';
    const bool ascii_word = (c >= U'a' && c <= U'z') || (c >= U'2' && c <= U'9') || c == U'l' || c == U'o';
    const bool ideograph = (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
    if (ascii_word || ideograph) kept.push_back(c);
  }
  return kept;
}

}  // namespace

bool reads_as_sent(std::string_view read, std::string_view sent) {
  const std::u32string expected = comparable_characters(sent);
  std::u32string found = comparable_characters(read);
  if (expected.empty()) return true;  // nothing OCR could compare on: a reply of emoji alone
  std::size_t shared = 0;
  for (const char32_t c : expected) {
    const std::size_t at = found.find(c);
    if (at == std::u32string::npos) continue;
    found.erase(at, 1);
    ++shared;
  }
  // OCR misses or misreads a few characters of a line; another text shares only a few.
  return shared * 10 >= expected.size() * 7 && found.size() * 2 <= expected.size() + 4;
}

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
