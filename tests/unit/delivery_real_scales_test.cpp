// The send path's own checks on real captures of the client (about 125 %), as they are and
// resized to the other common display scales: the input area's rows, the owner's first typed
// line, and the new bubble above the input area. Where the client draws things is taken from
// the captures' pixels (rows noted below), never from the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "daemon/delivery/input_box_check.h"
#include "daemon/delivery/outgoing_verify.h"
#include "daemon/ocr/window_layout.h"
#include "tests/support/screens/fixture_screens.h"

namespace quelora {
namespace {

namespace fs = std::filesystem;

// Rows and columns of each capture at its own size, read from its pixels.
struct Shot {
  const char* name;
  int input_top;   // 3.9: the separator's first row; 4.x: the box's top outline
  int first_line;  // the top of a first typed line's glyphs (3.9: 8 px under the tool bar's icons)
  int pane_left;   // the chat pane's first column
  bool checks_empty_box;
};

const Shot kShots[] = {
    {"11_pyweixin4_dark_main_badges", 798, 816, 344, true},          // box outline rows 798 and 960-961
    {"22_autosdk39_main_group_labels_dots", 494, 546, 348, true},    // separator 494-495, icons 510-532
    {"24_autosdk39_main_video_card_annotated", 498, 550, 349, true}, // separator 498-499
    // An annotation arrow drawn over the capture crosses its input area.
    {"25_autosdk39_main_link_card_annotated", 498, 550, 349, false},
};

// 100 %, 125 % (own size), 150 %, about 170 % and 200 %.
const double kFactors[] = {0.8, 1.0, 1.2, 1.35, 1.6};

void fill(Image& image, Rect area, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height); ++y)
    for (int x = std::max(area.left, 0); x < std::min(area.right, image.width); ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = r, p[1] = g, p[2] = b;
    }
}

int at(double factor, int own) { return static_cast<int>(own * factor); }

std::vector<std::pair<Shot, Image>> available_shots() {
  std::vector<std::pair<Shot, Image>> shots;
  for (const Shot& shot : kShots) {
    const fs::path png = realshots_dir() / (std::string(shot.name) + ".png");
    if (fs::exists(png)) shots.emplace_back(shot, load_png(png));
  }
  return shots;
}

TEST(RealScales, InputAreaFirstLineAndNewBubbleAtEveryScale) {
  const auto shots = available_shots();
  if (shots.empty()) GTEST_SKIP() << "no real captures beside the project";
  for (const auto& [shot, own] : shots) {
    for (const double f : kFactors) {
      SCOPED_TRACE(::testing::Message() << shot.name << " x" << f);
      const Image frame = resized_screen(own, f);
      const WindowLayout layout = measure_wechat_layout(frame);
      ASSERT_TRUE(layout.input.found);
      EXPECT_NEAR(layout.input.top, shot.input_top * f, 2 * f + 1);
      EXPECT_NEAR(layout.scale, 1.25 * f, 0.1);
      EXPECT_NEAR(layout.chat_start_x, shot.pane_left * f, 2 * f + 1);

      // The owner's first typed line: one glyph where the client writes it.
      if (shot.checks_empty_box) {
        EXPECT_FALSE(input_box_has_text(frame, layout)) << "the empty box";
      }
      Image typed = frame;
      const int glyph = at(f, 18);
      const int glyph_left = at(f, shot.pane_left + 40), glyph_top = at(f, shot.first_line);
      fill(typed, {glyph_left, glyph_top, glyph_left + glyph, glyph_top + glyph}, 0x80, 0x80, 0x80);
      EXPECT_TRUE(input_box_has_text(typed, layout)) << "one character on the first line";

      // Neither the tool bar (its green scissors) nor the box outline is a message of ours.
      const HistoryView before = read_history(frame, layout);
      EXPECT_FALSE(before.lowest_is_green);
      // A new last bubble just above the input area: green is ours, white is not.
      const Rect bubble{frame.width - at(f, 60 + 200), at(f, shot.input_top - 14 - 44), frame.width - at(f, 60),
                        at(f, shot.input_top - 14)};
      Image green = frame, white = frame;
      fill(green, bubble, 0x95, 0xEC, 0x69);
      fill(white, bubble, 0xFF, 0xFF, 0xFF);
      EXPECT_TRUE(shows_new_outgoing_bubble(before, read_history(green, layout))) << "our new bubble";
      EXPECT_FALSE(shows_new_outgoing_bubble(before, read_history(white, layout))) << "a white bubble";
    }
  }
}

// A copy of `image` with `count` copies of column `x` inserted before it.
Image with_columns(const Image& image, int x, int count) {
  Image out(image.width + count, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int nx = 0; nx < out.width; ++nx) {
      const int sx = nx < x ? nx : (nx < x + count ? x : nx - count);
      std::memcpy(out.pixel(nx, y), image.pixel(sx, y), 3);
    }
  return out;
}

// A copy of `image` whose rows are taken from `rows` in order.
Image with_rows(const Image& image, const std::vector<int>& rows) {
  Image out(image.width, static_cast<int>(rows.size()));
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.pixel(0, y), image.pixel(0, rows[y]), static_cast<std::size_t>(image.width) * 3);
  return out;
}

TEST(RealScales, AWiderAndTallerWindowKeepsTheScaleAndTheInputRowsFromTheBottom) {
  const auto shots = available_shots();
  if (shots.empty()) GTEST_SKIP() << "no real captures beside the project";
  for (const auto& [shot, own] : shots) {
    SCOPED_TRACE(shot.name);
    const WindowLayout before = measure_wechat_layout(own);
    // 200 columns more in the middle of the pane, 150 rows more in the history.
    Image larger = with_columns(own, (shot.pane_left + own.width) / 2, 200);
    std::vector<int> rows;
    for (int y = 0; y < larger.height; ++y) {
      rows.push_back(y);
      if (y == before.header_h + 30) rows.insert(rows.end(), 150, y);
    }
    larger = with_rows(larger, rows);
    const WindowLayout after = measure_wechat_layout(larger);
    EXPECT_EQ(after.scale, before.scale);
    ASSERT_TRUE(after.input.found);
    EXPECT_EQ(larger.height - after.input.top, own.height - before.input.top);
    EXPECT_EQ(larger.height - after.input.text_top, own.height - before.input.text_top);
  }
}

TEST(RealScales, TheThreeNineInputBandFollowsADraggedSeparator) {
  const auto shots = available_shots();
  const auto shot = std::find_if(shots.begin(), shots.end(),
                                 [](const auto& s) { return std::string(s.first.name).starts_with("22_"); });
  if (shot == shots.end()) GTEST_SKIP() << "no real captures beside the project";
  const Image& own = shot->second;
  const int separator = shot->first.input_top;
  // The separator and tool bar drawn 80 rows higher, the area under the tool bar 80 rows taller.
  std::vector<int> rows;
  for (int y = 0; y < separator - 80; ++y) rows.push_back(y);
  for (int y = separator; y < separator + 42; ++y) rows.push_back(y);
  rows.insert(rows.end(), 80, separator + 42);
  for (int y = separator + 42; y < own.height; ++y) rows.push_back(y);
  const Image dragged = with_rows(own, rows);
  const WindowLayout layout = measure_wechat_layout(dragged);
  ASSERT_TRUE(layout.input.found);
  EXPECT_NEAR(layout.input.top, separator - 80, 1);
  EXPECT_FALSE(input_box_has_text(dragged, layout));
  Image typed = dragged;
  fill(typed, {400, shot->first.first_line - 80, 418, shot->first.first_line - 62}, 0x20, 0x20, 0x20);
  EXPECT_TRUE(input_box_has_text(typed, layout)) << "the first line under the moved tool bar";
}

}  // namespace
}  // namespace quelora
