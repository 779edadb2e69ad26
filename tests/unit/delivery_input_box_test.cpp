// Nothing is pasted over text in the input box: the owner's draft, or our own reply left
// by an Enter that never arrived.
#include <gtest/gtest.h>

#include "daemon/delivery/input_box_check.h"
#include "daemon/ocr/window_layout.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_chat_scene.h"

namespace quelora {
namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 750;
constexpr std::uint8_t kVkV = 86;

void paint_block(Image& image, const Rect& area, std::uint8_t shade) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = p[1] = p[2] = shade;
    }
  }
}

TEST(InputBox, TextShowsButToolbarSendButtonAndCaretDoNot) {
  const WindowLayout layout = compute_wechat_layout(kWidth, kHeight);
  platform::sim::SimChatClient client;
  client.receive("张三", "你好");
  client.open("张三");
  const Rect box = platform::sim::chat_geometry(kWidth, kHeight).input_box();
  client.click(box.left + 10, box.top + 10, kWidth, kHeight);
  EXPECT_FALSE(input_box_has_text(client.paint(kWidth, kHeight), layout)) << "tool bar icons and send button";

  Image caret = client.paint(kWidth, kHeight);
  paint_block(caret, {340, 650, 341, 668}, 0);
  EXPECT_FALSE(input_box_has_text(caret, layout)) << "a caret is not text";

  client.key_down(kVkV, true, std::string("嗯"));
  EXPECT_TRUE(input_box_has_text(client.paint(kWidth, kHeight), layout)) << "one character";

  Image low = caret;
  paint_block(low, {340, 715, 360, 730}, 40);
  EXPECT_TRUE(input_box_has_text(low, layout)) << "a later line of a draft beside the send button";
}

TEST(InputBox, InkIsWhatStandsOutFromTheBoxInEveryTheme) {
  const WindowLayout layout = compute_wechat_layout(kWidth, kHeight);
  const InputTextArea area = input_text_area(kWidth, kHeight, layout);
  const struct {
    const char* theme;
    std::uint8_t box, text;
  } themes[] = {{"white", 0xFF, 0x1A}, {"light grey", 0xF5, 0x33}, {"dark", 0x1E, 0xD8}, {"dark grey", 0x2F, 0xE6}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.theme);
    Image frame(kWidth, kHeight);
    paint_block(frame, {0, 0, kWidth, kHeight}, t.box);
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
  const InputTextArea area = input_text_area(kWidth, kHeight, compute_wechat_layout(kWidth, kHeight));
  EXPECT_EQ(area.above_button, (Rect{330, 648, 1090, 700}));
  EXPECT_EQ(area.beside_button, (Rect{330, 700, 970, 742}));
}

}  // namespace
}  // namespace quelora
