// Nothing is pasted over text in the input box: the owner's draft, or our own reply left
// by an Enter that never arrived.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "daemon/delivery/input_box_check.h"
#include "daemon/ocr/window_layout.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_chat_scene.h"
#include "tests/support/screens/fixture_screens.h"

namespace quelora {
namespace {

// Checks how a frame of the chat client is judged to hold text in its input box. Frames come from
// the simulated client, from blocks painted by hand or from stored screenshots. A layout is
// obtained before any text is added, then input_box_has_text gets that layout with frames that
// differ only in their pixels, so a changed answer comes from the added ink and not from a new
// measurement.
constexpr int kWidth = 1100;
constexpr int kHeight = 750;
constexpr std::uint8_t kVkV = 86;

// Right and bottom are exclusive: {340, 650, 341, 668} paints one column of 18 rows, the caret
// used below. Equal values in the three bytes give a grey whatever the channel order. Nothing is
// clipped, so the area must lie inside the image.
void paint_block(Image& image, const Rect& area, std::uint8_t shade) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = p[1] = p[2] = shade;
    }
  }
}

// A 3.9 input area under a separator at row 610: its tool bar, then text from row 644.
WindowLayout separated_layout() {
  // The size alone yields a layout whose input area counts as not found, so the area is filled in
  // here by hand.
  WindowLayout layout = compute_wechat_layout(kWidth, kHeight);
  layout.input = InputArea{true, false, 610, 644, 742};
  return layout;
}

TEST(InputBox, TextShowsButToolbarSendButtonAndCaretDoNot) {
  platform::sim::SimChatClient client;
  client.receive("张三", "你好");
  client.open("张三");
  const WindowLayout layout = measure_wechat_layout(client.paint(kWidth, kHeight));
  // Without a found area the answer is "has text" for any frame, and the checks below would fail
  // for the wrong reason.
  ASSERT_TRUE(layout.input.found);
  const Rect box = client.skin().text_area(kWidth, kHeight);
  client.click(box.left + 10, box.top + 10, kWidth, kHeight);
  EXPECT_FALSE(input_box_has_text(client.paint(kWidth, kHeight), layout)) << "tool bar icons and send button";

  Image caret = client.paint(kWidth, kHeight);
  paint_block(caret, {340, 650, 341, 668}, 0);
  EXPECT_FALSE(input_box_has_text(caret, layout)) << "a caret is not text";

  client.key_down(kVkV, true, std::string("嗯"));
  EXPECT_TRUE(input_box_has_text(client.paint(kWidth, kHeight), layout)) << "one character";

  // Copied from the frame taken before the character was typed, so the lower block is the only
  // text in it.
  Image low = caret;
  paint_block(low, {340, 715, 360, 730}, 40);
  EXPECT_TRUE(input_box_has_text(low, layout)) << "a later line of a draft beside the send button";
}

TEST(InputBox, InkIsWhatStandsOutFromTheBoxInEveryTheme) {
  const WindowLayout layout = separated_layout();
  const InputTextArea area = input_text_area(layout);
  const struct {
    const char* theme;
    std::uint8_t box, text;
  } themes[] = {{"white", 0xFF, 0x1A}, {"light grey", 0xF5, 0x33}, {"dark", 0x1E, 0xD8}, {"dark grey", 0x2F, 0xE6}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.theme);
    Image frame(kWidth, kHeight);
    paint_block(frame, {0, 0, kWidth, kHeight}, t.box);
    // XOR keeps the shade within a byte and close to the box in either direction: 0xFF becomes
    // 0xE7, 24 darker, while 0x2F becomes 0x37, 8 lighter.
    paint_block(frame, {area.above_button.left, area.above_button.top, area.above_button.right,
                        area.above_button.top + 1}, static_cast<std::uint8_t>(t.box ^ 0x18));  // a faint outline
    EXPECT_FALSE(input_box_has_text(frame, layout)) << "an empty box";
    paint_block(frame, {340, 650, 341, 668}, t.text);
    EXPECT_FALSE(input_box_has_text(frame, layout)) << "a caret";
    paint_block(frame, {360, 655, 380, 670}, t.text);
    EXPECT_TRUE(input_box_has_text(frame, layout)) << "one character";
  }
}

TEST(InputBox, AreaLeavesOutToolbarAndSendButton) {
  const InputTextArea area = input_text_area(separated_layout());
  // The two areas meet at row 706 without sharing it, since bottom is exclusive. Below that row
  // the right edge moves from 1092 to 964, which leaves 128 columns to the send button.
  EXPECT_EQ(area.above_button, (Rect{328, 644, 1092, 706}));
  EXPECT_EQ(area.beside_button, (Rect{328, 706, 964, 742}));
  EXPECT_TRUE(input_box_has_text(Image(kWidth, kHeight), compute_wechat_layout(kWidth, kHeight)))
      << "an input area that was not found is never taken for an empty one";
}

// 4.x draws an outlined box with its tool bar in the bottom row: the icons there are no draft,
// while text at the box's top is.
TEST(InputBox, OutlinedBoxWithItsToolbarBelowTheText) {
  for (const auto& [pane, outline, icon] : {std::array<std::uint8_t, 3>{0x1E, 0x34, 0x93}, {0xFA, 0xE5, 0x7A}}) {
    // Converted to int because a std::uint8_t would be streamed into the trace as a character.
    SCOPED_TRACE(int{pane});
    Image frame(kWidth, kHeight);
    paint_block(frame, {0, 0, kWidth, kHeight}, pane);
    const Rect box{330, kHeight - 172, kWidth - 10, kHeight - 10};
    paint_block(frame, {box.left, box.top, box.right, box.top + 1}, outline);
    paint_block(frame, {box.left, box.bottom - 1, box.right, box.bottom}, outline);
    paint_block(frame, {box.left, box.top, box.left + 1, box.bottom}, outline);
    paint_block(frame, {box.right - 1, box.top, box.right, box.bottom}, outline);
    // Five 20-pixel squares starting at columns 354, 394, 434, 474 and 514, in rows 704 to 723.
    for (int i = 0; i < 5; ++i) paint_block(frame, {354 + i * 40, kHeight - 46, 374 + i * 40, kHeight - 26}, icon);
    paint_block(frame, {kWidth - 130, kHeight - 48, kWidth - 30, kHeight - 18}, icon);
    const WindowLayout layout = measure_wechat_layout(frame);
    ASSERT_TRUE(layout.input.outlined);
    EXPECT_EQ(layout.input.top, box.top);
    EXPECT_FALSE(input_box_has_text(frame, layout)) << "tool bar and send button";
    // Same shade as the icons, so only the position, rows 592 to 607, tells this text from the
    // tool bar.
    paint_block(frame, {360, box.top + 14, 376, box.top + 30}, icon);
    EXPECT_TRUE(input_box_has_text(frame, layout)) << "one character on the first line";
  }
}

// Every rendered screen and every real capture that shows its input area shows it empty; one
// character typed into it shows.
TEST(InputBox, RenderedAndRealEmptyBoxesReadEmptyUntilTyped) {
  namespace fs = std::filesystem;
  std::vector<fs::path> screens;
  for (const auto& entry : fs::directory_iterator(fixtures_dir() / "corpus"))
    if (entry.path().extension() == ".png") screens.push_back(entry.path());
  // Main windows only (the daemon reads no separate chat window), and none with an annotation
  // drawn over its input area (25).
  for (const char* shot : {"11_pyweixin4_dark_main_badges", "22_autosdk39_main_group_labels_dots",
                           "24_autosdk39_main_video_card_annotated"}) {
    const fs::path png = realshots_dir() / (std::string(shot) + ".png");
    // A capture that is absent is skipped; the corpus directory must exist, as iterating over a
    // missing one throws.
    if (fs::exists(png)) screens.push_back(png);
  }
  // With no screens the loop would check nothing and the test would still pass.
  ASSERT_FALSE(screens.empty());
  for (const fs::path& png : screens) {
    SCOPED_TRACE(png.filename().string());
    Image frame = load_png(png);
    ASSERT_FALSE(frame.empty());
    const WindowLayout layout = measure_wechat_layout(frame);
    EXPECT_FALSE(input_box_has_text(frame, layout));
    const Rect area = input_text_area(layout).above_button;
    ASSERT_FALSE(area.empty());
    // Picks ink that contrasts with the box, read from one corner pixel: a background of 0xFA gets
    // 0x1A, one of 0x1E gets 0xE6.
    const std::uint8_t ink = frame.pixel(area.left, area.top)[1] > 128 ? 0x1A : 0xE6;
    paint_block(frame, {area.left + 6, area.top + 4, area.left + 22, area.top + 20}, ink);
    EXPECT_TRUE(input_box_has_text(frame, layout));
  }
}

}  // namespace
}  // namespace quelora
