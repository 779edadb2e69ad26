// The simulated chat client: posted clicks open conversations and focus the input box,
// Ctrl+V / Enter in the foreground send a green bubble only with the input box focused,
// and its pixels pass the screen readers' colour tests where the real client's do.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/pixel_count.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_chat_scene.h"
#include "platform/sim/sim_desktop.h"

namespace quelora {
namespace {

using platform::MouseMessage;
using platform::WindowHandle;
using platform::sim::ClientSkin;
using platform::sim::Rgb;
using platform::sim::SimChatStyle;
using platform::sim::SkinId;
using platform::sim::SimChatClient;
using platform::sim::SimDesktop;
using platform::sim::SimTextLine;

// Positions in the tests follow from this size: 176 is 0.16 * 1100, 605 is 0.55 * 1100, and 690 is
// 750 - 0.08 * 750. A change here needs those numbers changed too.
constexpr int kW = 1100;
constexpr int kH = 750;
// Windows virtual-key codes for Ctrl, V and Enter.
constexpr std::uint8_t kVkControl = 17;
constexpr std::uint8_t kVkV = 86;
constexpr std::uint8_t kVkReturn = 13;

using PixelTest = std::function<bool(int r, int g, int b)>;

// The colour rules by which the daemon reads the client's pixels.
const PixelTest kRowGreen = [](int r, int g, int b) { return g > r + 25 && g > b + 25 && g > 80; };
// Looser than the row's green, to take in darker shades: (40, 60, 40) passes here, since 60 > 58
// and 60 > 45, but fails kRowGreen, which would need more than 65.
const PixelTest kBubbleGreen = [](int r, int g, int b) { return g > r + 18 && g > b + 18 && g > 45; };
const PixelTest kBadgeRed = [](int r, int g, int b) { return r >= 200 && g <= 110 && b <= 110 && r > g + 65; };

// Gives the first match. An open contact's name stands both in the list and in the header, so
// min_x set to the pane's left edge picks the header or a bubble.
std::optional<SimTextLine> line_with(const std::vector<SimTextLine>& lines, const std::string& text,
                                     int min_x = 0) {
  for (const SimTextLine& line : lines) {
    if (line.text == text && line.box.left >= min_x) return line;
  }
  return std::nullopt;
}

int centre_y(const Rect& r) { return (r.top + r.bottom) / 2; }

// A client with three rows, shown at 1100 x 750 on the simulated desktop.
struct ClientOnDesktop : ::testing::Test {
  SimDesktop desktop;
  SimChatClient client;
  WindowHandle hwnd = 0;
  // Refers into client and is used to work out history, so the order client, skin, history must be
  // kept.
  const ClientSkin& skin = client.skin();
  const Rect history = skin.history(kW, kH);

  // The contacts are added in the order in which their rows stand, and hwnd is valid only from
  // here on.
  void SetUp() override {
    for (const char* name : {"张三", "李四", "王五"}) client.add_contact(name);
    hwnd = desktop.add_chat_client(client, 3, {100, 100, 100 + kW, 100 + kH});
  }
  // Positions are relative to the window, not the screen: the window's offset of 100 is not added.
  // Both messages are needed, as a button press alone opens nothing.
  void click(int x, int y) {
    desktop.post_mouse(hwnd, MouseMessage::left_down, x, y);
    desktop.post_mouse(hwnd, MouseMessage::left_up, x, y);
  }
  // The second argument is true for a release. Ctrl is let go before Enter, since Ctrl+Enter is a
  // different key to the client. Unlike click, this names no window: the keys go to whichever is
  // in the foreground.
  void paste_and_enter() {
    desktop.key_event(kVkControl, false);
    desktop.key_event(kVkV, false);
    desktop.key_event(kVkV, true);
    desktop.key_event(kVkControl, true);
    desktop.key_event(kVkReturn, false);
    desktop.key_event(kVkReturn, true);
  }
  // The name line of the contact's session row.
  Rect row_box(const std::string& name) {
    for (const SimTextLine& line : client.text_lines(kW, kH)) {
      // The right edge tells the row from the header, which shows the same name further right.
      if (line.text == name && line.box.right <= skin.pane_left()) return line.box;
    }
    // A non-fatal failure, because gtest's fatal ones can only be used in functions that return
    // void. The caller goes on with an empty box.
    ADD_FAILURE() << "no row " << name;
    return {};
  }
  int row_y(const std::string& name) { return centre_y(row_box(name)); }
};

TEST_F(ClientOnDesktop, ClickOnSessionRowOpensItInTheHeader) {
  click(static_cast<int>(0.16 * kW), row_y("李四"));

  EXPECT_EQ(client.open_conversation(), "李四");
  const auto title = line_with(client.text_lines(kW, kH), "李四", skin.pane_left());
  ASSERT_TRUE(title);
  // The title has to stand above the history; a message with the same text would lie below its
  // top.
  EXPECT_LE(centre_y(title->box), history.top);
}

TEST_F(ClientOnDesktop, ButtonDownAloneOrOutsideTheListOpensNothing) {
  // Right place but no release. The two clicks after it are complete and at the right height, but
  // to the right and to the left of the list.
  desktop.post_mouse(hwnd, MouseMessage::left_down, 176, row_y("李四"));
  click(skin.pane_left() + 100, row_y("李四"));  // in the chat pane
  click(skin.px.sidebar_w / 2, row_y("李四"));       // on the icon bar
  EXPECT_EQ(client.open_conversation(), std::nullopt);
}

TEST_F(ClientOnDesktop, ClicksReachAParkedWindow) {
  // Off the screen the layout inside the window is the same, so the row is found and clicked at
  // its usual position.
  desktop.move_window(hwnd, -3000, -3000, kW, kH);
  click(176, row_y("王五"));
  EXPECT_EQ(client.open_conversation(), "王五");
}

TEST_F(ClientOnDesktop, PasteAndEnterWithFocusAddsAGreenBubbleAboveTheInputBox) {
  client.open("张三");
  // This lands in the input box at (605, 690) and gives it the focus, without which the paste and
  // Enter below would deliver nothing.
  click(static_cast<int>(0.55 * kW), static_cast<int>(kH - 0.08 * kH));
  desktop.clipboard.put("好的，马上到");
  desktop.set_foreground_window(hwnd);
  paste_and_enter();

  ASSERT_EQ(client.sends().size(), 1u);
  EXPECT_EQ(client.sends()[0].conversation, "张三");
  EXPECT_EQ(client.sends()[0].text, "好的，马上到");
  EXPECT_TRUE(client.sends()[0].input_focused);
  EXPECT_TRUE(client.sends()[0].delivered);
  EXPECT_EQ(client.history("张三").back().text, "好的，马上到");

  const auto bubble = line_with(client.text_lines(kW, kH), "好的，马上到", skin.pane_left());
  ASSERT_TRUE(bubble);
  // A line starting at least 55 percent across the pane marks an own message; the bubble test
  // below uses the same split to tell both sides apart.
  EXPECT_GE(bubble->box.left, skin.pane_left() + static_cast<int>(0.55 * (kW - skin.pane_left())));
  // The newest bubble stands at the bottom of the history, just above the input area.
  const Rect newest{history.left, history.bottom - 80, history.right, history.bottom};
  EXPECT_GE(count_pixels(client.paint(kW, kH), newest, kBubbleGreen), 18);
}

TEST_F(ClientOnDesktop, PasteAndEnterWithoutFocusSendsNothing) {
  client.open("张三");
  desktop.clipboard.put("好的");
  desktop.set_foreground_window(hwnd);
  paste_and_enter();

  // An attempt is recorded even when it fails, so the size of sends() does not count the messages
  // sent; delivered tells them apart, and the history stays empty.
  ASSERT_EQ(client.sends().size(), 1u);
  EXPECT_EQ(client.sends()[0].text, "好的");
  EXPECT_FALSE(client.sends()[0].input_focused);
  EXPECT_FALSE(client.sends()[0].delivered);
  EXPECT_TRUE(client.history("张三").empty());
  // (The 3.9 send button's label is green too; it is no bubble.)
  EXPECT_EQ(count_pixels(client.paint(kW, kH), history, kBubbleGreen), 0);
}

TEST_F(ClientOnDesktop, KeysGoOnlyToTheForegroundWindow) {
  client.open("张三");
  click(605, 690);
  desktop.clipboard.put("好的");
  // A conversation is open and the input box has been clicked, so the missing foreground window is
  // the one thing that stops the keys. The empty draft shows that the paste did not arrive either.
  paste_and_enter();  // no foreground window at all
  EXPECT_TRUE(client.sends().empty());
  EXPECT_TRUE(client.draft().empty());
}

TEST_F(ClientOnDesktop, OpeningAnotherRowTakesTheFocusAway) {
  client.open("张三");
  click(605, 690);
  EXPECT_TRUE(client.input_focused());
  click(176, row_y("李四"));
  // Whoever writes after a switch must click the input box again; otherwise the next paste is
  // lost, as in the test without focus.
  EXPECT_FALSE(client.input_focused());
}

TEST_F(ClientOnDesktop, MessageToAClosedConversationShowsARedBadgeLeftOfTheName) {
  // With this one open, the message to 李四 goes to a closed conversation and counts as unread.
  client.open("张三");
  client.receive("李四", "在吗");
  EXPECT_EQ(client.unread("李四"), 1);
  const Image frame = client.paint(kW, kH);
  // The badge anchor of the session survey: left of the name, around its top edge.
  const auto badge_region = [&](const std::string& name) {
    // An area of 33 by 40 pixels ending 3 pixels before the name. The row's place is looked up at
    // the time of the call, so the frame must be painted from the same state of the client or the
    // area and the pixels do not match.
    const Rect box = row_box(name);
    return Rect{box.left - 36, box.top - 20, box.left - 3, box.top + 20};
  };
  EXPECT_GE(count_pixels(frame, badge_region("李四"), kBadgeRed), 15);
  EXPECT_EQ(count_pixels(frame, badge_region("王五"), kBadgeRed), 0);
  EXPECT_EQ(count_pixels(frame, badge_region("张三"), kBadgeRed), 0);

  // Opening the row takes the count back to 0, and a fresh frame is painted because the old one
  // still shows the badge.
  click(176, row_y("李四"));
  EXPECT_EQ(client.unread("李四"), 0);
  EXPECT_EQ(count_pixels(client.paint(kW, kH), badge_region("李四"), kBadgeRed), 0);
}

// 3.9 light marks the open row grey, 4.x green; either way only the open row has it.
TEST(SimChatScene, OnlyTheOpenRowWearsTheSelectionColour) {
  for (const SkinId id : {SkinId::v39_light, SkinId::v4_dark}) {
    SimChatClient client(SimChatStyle{.skin = id});
    for (const char* name : {"张三", "李四", "王五"}) client.add_contact(name);
    client.open("李四");
    const Image frame = client.paint(kW, kH);
    const Rgb selected = client.skin().colours.selected;
    const PixelTest is_selected = [&](int r, int g, int b) { return r == selected.r && g == selected.g && b == selected.b; };
    for (const SimTextLine& line : client.text_lines(kW, kH)) {
      // Leaves the contact names of the list: the header and the chat go by their right edge, the
      // search box by its label. The size is in bytes, and a name of two Chinese characters takes
      // 6 in UTF-8, so a contact with a longer name would be skipped here.
      if (line.box.right > client.skin().pane_left() || line.text == "搜索" || line.text.size() > 6) continue;
      const int cy = centre_y(line.box);
      const Rect row{client.skin().px.sidebar_w, cy - 18, client.skin().pane_left(), cy + 18};
      const bool open = line.text == "李四";
      // Compares two truth values, so it fails both when the open row lacks the colour and when
      // another row has it. The band is 36 pixels high around the name, and more than 1200
      // matching pixels mean a filled background, not stray ones.
      EXPECT_EQ(count_pixels(frame, row, is_selected) > 1200, open) << line.text;
      // The light skin's grey selection would not pass the green rule, so this check holds for the
      // dark skin alone.
      if (id == SkinId::v4_dark) {
        EXPECT_EQ(count_pixels(frame, row, kRowGreen) > 1200, open) << line.text;
      }
    }
  }
}

TEST_F(ClientOnDesktop, BubblesAreGreenOnTheRightAndWhiteOnTheLeft) {
  // One message arrives before the conversation is opened and one after it, with an own one
  // between, so both ways of receiving are painted.
  client.receive("张三", "你好");
  client.add_sent("张三", "在的");
  client.open("张三");
  client.receive("张三", "明天见");
  const Image frame = client.paint(kW, kH);
  const auto lines = client.text_lines(kW, kH);
  const int split = skin.pane_left() + static_cast<int>(0.55 * (kW - skin.pane_left()));
  // The text's box is grown by 15 pixels sideways and 8 up and down to reach the bubble's fill
  // around the letters. More than 15 green pixels count as an own bubble, and up to 15 as none.
  const auto grown_green = [&](const Rect& b) {
    return count_pixels(frame, {b.left - 15, b.top - 8, b.right + 15, b.bottom + 8}, kBubbleGreen);
  };
  for (const char* text : {"你好", "明天见"}) {
    // Dereferenced unchecked: the text must be visible in the frame, so a longer history here
    // could scroll it out.
    const Rect box = line_with(lines, text, skin.pane_left())->box;
    EXPECT_LE(grown_green(box), 15) << text;
    EXPECT_LT(box.left, split) << text;
  }
  const Rect own = line_with(lines, "在的", skin.pane_left())->box;
  EXPECT_GT(grown_green(own), 15);
  EXPECT_GE(own.left, split);
  // Newest at the bottom, above the input area.
  EXPECT_LT(centre_y(line_with(lines, "你好", skin.pane_left())->box), centre_y(own));
  EXPECT_LT(centre_y(own), centre_y(line_with(lines, "明天见", skin.pane_left())->box));
  EXPECT_LT(centre_y(line_with(lines, "明天见", skin.pane_left())->box), history.bottom);
}

TEST_F(ClientOnDesktop, MovingARowToTheTopKeepsTheOpenConversation) {
  client.open("李四");
  // The rows are now 王五, 张三, 李四. What is open must follow the contact and not the row number,
  // which for 李四 changed from second to third.
  client.move_to_top("王五");
  EXPECT_LT(row_y("王五"), row_y("张三"));
  EXPECT_LT(row_y("张三"), row_y("李四"));
  EXPECT_EQ(client.open_conversation(), "李四");
  click(176, row_y("张三"));
  EXPECT_EQ(client.open_conversation(), "张三");
}

TEST(SimChatScene, LinesOfOneBubbleAreCloserThanSeparateMessages) {
  SimChatClient client;
  client.receive("张三", std::string(60, 'a'));  // wraps
  client.receive("张三", "b");
  client.open("张三");
  const Rect history = client.skin().history(kW, kH);
  std::vector<int> ys;
  for (const SimTextLine& line : client.text_lines(kW, kH)) {
    // Keeps the header's title and the input area out, since both also lie to the right of the
    // list.
    const bool in_history = centre_y(line.box) > history.top && centre_y(line.box) < history.bottom;
    if (line.box.left > history.left && in_history) ys.push_back(centre_y(line.box));
  }
  // Fatal, because the indexing below needs the lines: at least two from the wrapped message and
  // one from the next.
  ASSERT_GE(ys.size(), 3u);
  // The 40 pixels are the dividing line: a smaller step between line centres means the same
  // message, a step of 40 or more a new one. This relies on lines coming from top to bottom.
  EXPECT_LT(ys[1] - ys[0], 40);
  EXPECT_GE(ys.back() - ys[ys.size() - 2], 40);
}

TEST(SimChatScene, OldMessagesScrollAwayBelowTheHeader) {
  SimChatClient client;
  // Forty messages are more than a window 750 pixels high can show, so the oldest have to leave at
  // the top.
  for (int i = 0; i < 40; ++i) client.receive("张三", "消息" + std::to_string(i));
  client.open("张三");
  const Rect history = client.skin().history(kW, kH);
  const auto lines = client.text_lines(kW, kH);
  EXPECT_TRUE(line_with(lines, "消息39"));
  // Whole texts are compared, so a visible "消息10" or "消息20" is not taken for "消息0".
  EXPECT_FALSE(line_with(lines, "消息0"));
  for (const SimTextLine& line : lines) {
    // The title in the header is left out by its text. Every other line in the pane must lie
    // wholly below the history's top, so a line that would be cut by the edge is not listed.
    if (line.box.left > history.left && line.text != "张三") {
      EXPECT_GT(line.box.top, history.top) << line.text;
    }
  }
}

TEST(SimChatScene, LongNamesAreCutWithAnEllipsisInsideTheList) {
  SimChatClient client;
  client.add_contact("一个名字非常非常非常非常非常长的联系人");
  // The list is in reading order, with the search box first. at() throws if the row is missing,
  // where plain indexing would be undefined.
  const SimTextLine row = client.text_lines(kW, kH).at(1);  // after the search box
  EXPECT_TRUE(row.text.ends_with("…"));
  EXPECT_TRUE(row.text.starts_with("一个名字"));
  EXPECT_LE(row.box.right, client.skin().pane_left());
}

TEST(SimChatScene, ReadingOrderIsTopToBottomThenLeftToRight) {
  SimChatClient client;
  client.add_contact("张三");
  client.open("张三");
  const auto lines = client.text_lines(kW, kH);
  // The tops are compared exactly, so two lines one pixel apart are ordered by height even if the
  // lower one stands further left.
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), [](const SimTextLine& a, const SimTextLine& b) {
    return a.box.top != b.box.top ? a.box.top < b.box.top : a.box.left < b.box.left;
  }));
}

// The real client keeps a draft per conversation; the other two behaviours are test options.
TEST(SimChatClient, TheBoxTextFollowsItsStyleAcrossASwitch) {
  using platform::sim::DraftOnSwitch;
  // Each row holds what the box shows after switching away and after coming back. Cleared differs
  // from per_conversation only on the way back: both show an empty box in the other conversation,
  // but the cleared text does not return.
  const struct {
    DraftOnSwitch mode;
    const char* in_other;      // the box after opening the other conversation
    const char* back_in_first; // after coming back
    bool focus_kept;
  } cases[] = {{DraftOnSwitch::per_conversation, "", "我在写", false},
               {DraftOnSwitch::kept, "我在写", "我在写", true},
               {DraftOnSwitch::cleared, "", "", false}};
  for (const auto& c : cases) {
    SimChatClient client(SimChatStyle{.draft_on_switch = c.mode});
    client.add_contact("李四");
    client.open("张三");
    const Rect box = client.skin().text_area(kW, kH);
    // Five pixels inside the corner of the text area, to give it the focus before typing; only
    // then does focus_kept have something to keep.
    client.click(box.left + 5, box.top + 5, kW, kH);
    client.type("我在写");
    client.open("李四");
    EXPECT_EQ(client.draft(), c.in_other);
    EXPECT_EQ(client.input_focused(), c.focus_kept);
    client.open("张三");
    EXPECT_EQ(client.draft(), c.back_in_first);
  }
}

TEST(SimChatClient, OnlyTheChosenSendKeySendsTheOtherEnterBreaksTheLine) {
  using platform::sim::SendKey;
  for (const SendKey key : {SendKey::enter, SendKey::ctrl_enter}) {
    SimChatClient client(SimChatStyle{.send_key = key});
    client.open("张三");
    const Rect box = client.skin().text_area(kW, kH);
    client.click(box.left + 5, box.top + 5, kW, kH);
    client.type("好");
    // The second argument says whether Ctrl is held, and here it is the opposite of what the
    // chosen key needs: Ctrl+Enter when Enter sends, plain Enter when Ctrl+Enter does. It adds a
    // line break and records no attempt.
    client.key_down(kVkReturn, key == SendKey::ctrl_enter ? false : true, std::nullopt);
    EXPECT_TRUE(client.sends().empty());
    EXPECT_EQ(client.draft(), "好\n");
    // Now with the chosen combination. The draft still ends in the line break from before, and it
    // is delivered all the same.
    client.key_down(kVkReturn, key == SendKey::ctrl_enter, std::nullopt);
    ASSERT_EQ(client.sends().size(), 1u);
    EXPECT_TRUE(client.sends()[0].delivered);
  }
}

}  // namespace
}  // namespace quelora
