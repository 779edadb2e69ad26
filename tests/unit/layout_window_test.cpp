#include <gtest/gtest.h>

#include "daemon/ocr/window_layout.h"

namespace quelora {
namespace {

struct Regions {
  int sidebar_w, chat_start_x, header_h, input_h, total_w_px, total_h_px;
  friend bool operator==(const Regions&, const Regions&) = default;
};

Regions regions(const WindowLayout& l) {
  return {l.sidebar_w, l.chat_start_x, l.header_h, l.input_h, l.total_w_px, l.total_h_px};
}

struct LayoutCase {
  int w, h;
  Regions layout;
  Rect crop;
};

TEST(WindowLayout, WorkedValues) {
  const LayoutCase cases[] = {
      {800, 600, {55, 320, 85, 140, 800, 600}, {330, 95, 795, 502}},
      {1000, 750, {55, 320, 85, 140, 1000, 750}, {330, 95, 995, 652}},
      {1100, 750, {60, 320, 85, 140, 1100, 750}, {330, 95, 1095, 652}},
      // 0.285 * 1200 truncates to 341 in double precision, not 342.
      {1200, 750, {66, 341, 85, 140, 1200, 750}, {351, 95, 1195, 652}},
      {1200, 1000, {66, 341, 110, 160, 1200, 1000}, {351, 120, 1195, 888}},
      {1400, 900, {77, 398, 99, 144, 1400, 900}, {408, 109, 1395, 800}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const WindowLayout layout = compute_wechat_layout(c.w, c.h);
    EXPECT_EQ(regions(layout), c.layout);
    EXPECT_EQ(chat_crop_box(c.w, c.h, layout), c.crop);
  }
}

TEST(WindowLayout, DoublePrecisionTruncationOfExactMultiples) {
  for (int w : {200, 400, 600, 800, 3000}) {
    EXPECT_EQ(compute_wechat_layout(w, 600).chat_start_x, std::max(320, static_cast<int>(0.285 * w)));
  }
  EXPECT_EQ(compute_wechat_layout(3000, 600).chat_start_x, 854);
}

TEST(WindowLayout, InputHeightIsClamped) {
  EXPECT_EQ(compute_wechat_layout(1000, 3000).input_h, 220);
  EXPECT_EQ(compute_wechat_layout(1000, 500).input_h, 140);
}

TEST(ChatCropBox, BottomUsesTruncatedSeventyPercentOfInputHeight) {
  // input_h 170 -> 118 and 180 -> 125: 0.7 * n in double precision lands one lower.
  const struct {
    int input_h, cut;
  } cases[] = {{140, 98}, {170, 118}, {172, 120}, {180, 125}, {220, 154}};
  for (const auto& c : cases) {
    WindowLayout layout = compute_wechat_layout(1000, 1000);
    layout.input_h = c.input_h;
    EXPECT_EQ(chat_crop_box(1000, 1000, layout).bottom, 1000 - c.cut) << c.input_h;
  }
}

TEST(ChatCropBox, EmptyOnTinyFrames) {
  EXPECT_TRUE(chat_crop_box(335, 600, compute_wechat_layout(335, 600)).empty());
  EXPECT_FALSE(chat_crop_box(336, 600, compute_wechat_layout(336, 600)).empty());
  EXPECT_TRUE(chat_crop_box(800, 193, compute_wechat_layout(800, 193)).empty());
  const Rect r = chat_crop_box(800, 194, compute_wechat_layout(800, 194));
  EXPECT_FALSE(r.empty());
  EXPECT_EQ(r.top, 95);
  EXPECT_EQ(r.bottom, 96);
}

// A client frame: icon bar, session list up to `list_end`, an optional one-pixel border, then
// the pane; a selected row and a name in the list.
struct PaneFrame {
  int w, h, list_end;
  bool border;
  std::uint8_t list, pane;
};

Image pane_frame(const PaneFrame& f) {
  Image frame(f.w, f.h);
  auto fill = [&](int left, int top, int right, int bottom, std::uint8_t grey) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) frame.pixel(x, y)[0] = frame.pixel(x, y)[1] = frame.pixel(x, y)[2] = grey;
  };
  fill(0, 0, 60, f.h, 0x2E);
  fill(60, 0, f.list_end, f.h, f.list);
  fill(f.list_end, 0, f.w, f.h, f.pane);
  if (f.border) fill(f.list_end, 0, f.list_end + 1, f.h, 0xD6);
  fill(60, 180, f.list_end, 260, 0xC8);  // the selected row reaches the edge
  fill(140, 300, 200, 315, 0x20);        // a name
  return frame;
}

TEST(MeasuredLayout, PaneStartsWhereTheListEnds) {
  const struct {
    PaneFrame frame;
    int chat_start_x;
  } cases[] = {
      {{1920, 1040, 345, true, 0xF7, 0xFA}, 346},   // light, border line: the pane starts after it
      {{1400, 1050, 346, false, 0x2F, 0x1E}, 346},  // dark, no border
      {{1600, 900, 348, true, 0xED, 0xF5}, 349},
      {{1100, 750, 349, true, 0xED, 0xF5}, 350},    // right of the proportion (the 4.x list)
      {{1100, 750, 430, true, 0xED, 0xF5}, 431},    // a list drawn at 150 %
      {{1920, 1040, 345, false, 0xF7, 0xF9}, 547},  // too faint a step to trust
      {{1920, 1040, 150, false, 0xF7, 0x20}, 547},  // too near the icon bar to be the list's edge
  };
  for (const auto& c : cases) {
    const Image frame = pane_frame(c.frame);
    SCOPED_TRACE(::testing::Message() << c.frame.w << "x" << c.frame.h << " list to " << c.frame.list_end);
    EXPECT_EQ(measure_wechat_layout(frame).chat_start_x, c.chat_start_x);
  }
}

TEST(MeasuredLayout, BlankOrTinyFramesKeepTheProportionsAndFindNoInputArea) {
  for (const Image& frame : {Image(1920, 1040), Image(336, 200), Image(2, 2)}) {
    const WindowLayout measured = measure_wechat_layout(frame);
    EXPECT_EQ(regions(measured), regions(compute_wechat_layout(frame.width, frame.height)));
    EXPECT_FALSE(measured.input.found);
    EXPECT_FALSE(measured.header_found);
    EXPECT_FALSE(measured.scale_measured);
  }
}

}  // namespace
}  // namespace quelora
