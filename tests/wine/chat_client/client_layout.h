// Where the test chat client draws its regions: the real client's proportions, computed
// from the window size, and the fixed geometry of session rows and bubbles.
#pragma once

#include <algorithm>

namespace quelora::testclient {

struct ClientLayout {
  int width = 0;
  int height = 0;
  int sidebar_w = 0;     // icon bar
  int chat_start_x = 0;  // session list ends, chat pane begins
  int header_h = 0;      // chat pane title header (and the session list's search area)
  int input_h = 0;       // input area at the bottom of the chat pane
};

inline ClientLayout client_layout(int width, int height) {
  ClientLayout l;
  l.width = width;
  l.height = height;
  l.sidebar_w = std::max(55, static_cast<int>(0.055 * width));
  l.chat_start_x = std::max(320, static_cast<int>(0.285 * width));
  l.header_h = std::max(85, static_cast<int>(0.11 * height));
  l.input_h = std::min(220, std::max(140, static_cast<int>(0.16 * height)));
  return l;
}

inline constexpr int kRowHeight = 64;
inline constexpr int kAvatarSize = 40;
inline constexpr int kAvatarInset = 12;  // from the list's left edge and the row's top
inline constexpr int kInputToolbarH = 36;

inline int row_top(const ClientLayout& l, int row) { return l.header_h + row * kRowHeight; }

// Row under a point of the session list, -1 when the point is elsewhere.
inline int row_at(const ClientLayout& l, int x, int y, int rows) {
  if (x < l.sidebar_w || x >= l.chat_start_x || y < l.header_h) return -1;
  const int row = (y - l.header_h) / kRowHeight;
  return row < rows ? row : -1;
}

inline bool in_input_area(const ClientLayout& l, int x, int y) {
  return x >= l.chat_start_x && y >= l.height - l.input_h && y < l.height;
}

}  // namespace quelora::testclient
