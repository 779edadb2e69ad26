// Small frames and OCR lines built in code for the screen-reading tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/image.h"
#include "daemon/ocr/ocr_line.h"
#include "daemon/ocr/window_layout.h"

namespace quelora::testing {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kLightGrey{245, 245, 245};
inline constexpr Rgb kBubbleGreen{149, 236, 105};
inline constexpr Rgb kBadgeRed{200, 110, 110};

// The client's window at its usual size: sidebar_w 60, chat_start_x 320, header_h 85, input_h 140.
inline constexpr int kFrameW = 1100;
inline constexpr int kFrameH = 750;

inline Image filled_frame(Rgb colour, int w = kFrameW, int h = kFrameH) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.pixel(x, y);
      p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    }
  return img;
}

// Paints the first `count` pixels of `area`, row by row.
inline void paint_pixels(Image& img, const Rect& area, int count, Rgb colour) {
  for (int y = area.top; y < area.bottom && count > 0; ++y)
    for (int x = area.left; x < area.right && count > 0; ++x, --count) {
      std::uint8_t* p = img.pixel(x, y);
      p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    }
}

inline void paint_area(Image& img, const Rect& area, Rgb colour) {
  paint_pixels(img, area, area.width() * area.height(), colour);
}

// A filled disc, clipped to the image: an unread badge.
inline void paint_disc(Image& img, int cx, int cy, int radius, Rgb colour) {
  for (int y = std::max(0, cy - radius); y <= std::min(img.height - 1, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x <= std::min(img.width - 1, cx + radius); ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
      std::uint8_t* p = img.pixel(x, y);
      p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    }
}

// An axis-aligned line box from its corners.
inline OcrLine line_box(double left, double top, double right, double bottom, std::string text) {
  OcrLine line;
  line.box = {PointF{left, top}, PointF{right, top}, PointF{right, bottom}, PointF{left, bottom}};
  line.text = std::move(text);
  line.score = 0.9;
  return line;
}

// A line 40 x 16 px centred on (cx, cy).
inline OcrLine line_at(double cx, double cy, std::string text) {
  return line_box(cx - 20, cy - 8, cx + 20, cy + 8, std::move(text));
}

// The history pane's background, and a frame of it with a white bubble behind each line (grown
// 10 px sideways and 16 px up and down, so lines of one message share one bubble).
inline constexpr Rgb kPane{230, 230, 230};
inline Image history_frame(const std::vector<OcrLine>& lines) {
  Image img = filled_frame(kPane);
  for (const OcrLine& line : lines) {
    const double cx = line.center_x(), cy = line.center_y();
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(line.box[0].x) || !std::isfinite(line.box[1].x)) {
      continue;  // no usable box, no bubble
    }
    const Rect r{std::max(0, static_cast<int>(line.box[0].x) - 10), std::max(0, static_cast<int>(cy) - 24),
                 std::min(img.width, static_cast<int>(line.box[1].x) + 10), std::min(img.height, static_cast<int>(cy) + 24)};
    paint_area(img, r, kWhite);
  }
  return img;
}

inline WindowLayout usual_layout() { return compute_wechat_layout(kFrameW, kFrameH); }

}  // namespace quelora::testing
