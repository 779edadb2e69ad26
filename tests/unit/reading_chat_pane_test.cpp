#include "daemon/reading/chat_pane.h"

#include <gtest/gtest.h>

#include <limits>

#include "daemon/reading/name_match.h"
#include "tests/unit/reading_fixtures.h"

namespace quelora {

void PrintTo(const ChatBubble& b, std::ostream* os) {
  *os << "{" << (b.is_incoming ? "in" : "out") << ", " << b.first_y << ", " << b.last_y << ", \"" << b.text << "\"}";
}

namespace {

using namespace quelora::testing;

// A message line 100 x 16 px whose box starts at `left`, centred on cy.
OcrLine message(double left, double cy, std::string text) {
  return line_box(left, cy - 8, left + 100, cy + 8, std::move(text));
}

// A contact's line at the left of the history, on a white bubble.
OcrLine incoming(double cy, std::string text) { return message(360, cy, std::move(text)); }
// An owner's line: right of the 55 % line (x = 749 on the usual frame).
OcrLine outgoing(double cy, std::string text) { return message(900, cy, std::move(text)); }

std::vector<ChatBubble> bubbles_on_white(const std::vector<OcrLine>& lines) {
  return parse_chat_bubbles_chromatic(lines, history_frame(lines), usual_layout());
}

std::vector<std::string> texts(const std::vector<ChatBubble>& bubbles) {
  std::vector<std::string> out;
  for (const ChatBubble& b : bubbles) out.push_back(b.text);
  return out;
}

TEST(ChatTitle, StripBoundsAreInclusive) {
  struct Case {
    double cx, cy;
    bool kept;
  };
  // The title strip: chat_start_x 320 <= centre x <= 1100 - 100 header buttons, centre y <= header_h 85.
  EXPECT_EQ(title_strip(usual_layout()), (Rect{320, 0, 1000, 85}));
  const Case cases[] = {{320, 40, true},     {319.5, 40, false}, {1000, 40, true},
                        {1000.5, 40, false}, {400, 85, true},    {400, 85.5, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(extract_active_chat_title({line_at(c.cx, c.cy, "张三")}, usual_layout()), c.kept ? "张三" : "")
        << c.cx << "," << c.cy;
  }
}

TEST(ChatTitle, TheSessionListsRowTimeNeverJoinsTheTitle) {
  // The first row's time sits just left of the chat pane, at the height of the title.
  EXPECT_EQ(extract_active_chat_title({line_at(350, 40, "李娜"), line_at(305, 40, "10:42")}, usual_layout()), "李娜");
}

TEST(ChatTitle, AMemberCountEndsTheTitleSoTheGroupStaysAGroup) {
  struct Case {
    std::vector<OcrLine> lines;
    std::string title;
    bool matches_zhang_san;
  };
  const Case cases[] = {
      {{line_at(400, 40, "张三的家人群(8)"), line_at(600, 40, "10:42")}, "张三的家人群(8)", false},
      {{line_at(400, 40, "张三的家人群（8）"), line_at(600, 40, "免打扰")}, "张三的家人群（8）", false},
      {{line_at(350, 40, "张三"), line_at(420, 40, "(3)"), line_at(600, 40, "李四")}, "张三 (3)", false},
      {{line_at(350, 40, "张三"), line_at(600, 40, "在线")}, "张三 在线", true},
  };
  for (const Case& c : cases) {
    const std::string title = extract_active_chat_title(c.lines, usual_layout());
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(is_name_matched_strict(title, {"张三"}).matched, c.matches_zhang_san) << title;
  }
}

TEST(ChatTitle, JoinsKeptTextsInEngineOrder) {
  const WindowLayout layout = usual_layout();
  EXPECT_EQ(extract_active_chat_title({line_at(350, 40, " 张三 "), line_at(420, 40, "(3)")}, layout), "张三 (3)");
  EXPECT_EQ(extract_active_chat_title({line_at(350, 40, "张三"), line_at(420, 40, "李四")}, layout), "张三 李四");
  // A member count ends the title, whatever the engine gives after it.
  EXPECT_EQ(extract_active_chat_title({line_at(420, 40, "(3)"), line_at(350, 40, "张三")}, layout), "(3)");
  EXPECT_EQ(extract_active_chat_title({}, layout), "");
}

TEST(ChatTitle, HeaderWordsNeverCount) {
  const char* words[] = {"最小化", "最大化", "关闭", "设置",     "聊天信息",  "搜索",   "表情",
                         "发送",   "文件",   "截图", "语音聊天", "视频聊天",  "…",      "...",
                         "口",     "-",      "x",    "X",        "聊天信息 ", "\u3000X"};
  for (const char* word : words) {
    EXPECT_EQ(extract_active_chat_title({line_at(350, 40, "张三"), line_at(600, 40, word)}, usual_layout()), "张三")
        << word;
  }
  // The comparison is exact: longer texts and other cases stay.
  EXPECT_EQ(extract_active_chat_title({line_at(350, 40, "聊天信息2"), line_at(600, 40, "xX")}, usual_layout()),
            "聊天信息2 xX");
}

TEST(ChatBubbles, HistoryBandBoundsAreStrict) {
  struct Case {
    double cx, cy;
    bool kept;
  };
  // centre x > 332, 97 < centre y < 750 - trunc(0.7 * 140) = 652 (no input area measured).
  const Case cases[] = {{332, 300, false}, {332.5, 300, true}, {500, 97, false},
                        {500, 97.5, true}, {500, 652, false},  {500, 651.5, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(bubbles_on_white({line_at(c.cx, c.cy, "你好")}).size(), c.kept ? 1u : 0u) << c.cx << "," << c.cy;
  }
}

TEST(ChatBubbles, TimesAndDatesAreDropped) {
  struct Case {
    const char* text;
    bool dropped;
  };
  const Case cases[] = {
      {"21:30", true},
      {"9:05", true},
      {"3/14", true},
      {"12/31", true},
      {"2024-03-14 21:30", true},
      {"2024-03-14", true},
      {"１２:３０", true},
      {"٢١:٣٠", true},
      {" 21:30 ", true},
      {"123:45", false},
      {"9:5", false},
      {"昨天 21:30", false},
      {"21：30", false},
      {"21:30:00", false},
      {"2024-3-14", false},
      {"a2024-03-14", false},
      {"123/45", false},
      {"2024/03/14", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bubbles_on_white({incoming(300, c.text)}).empty(), c.dropped) << c.text;
  }
}

TEST(ChatBubbles, NoticesAndLabelsAreDropped) {
  struct Case {
    const char* text;
    bool dropped;
  };
  const Case cases[] = {
      // exact words
      {"昨天", true},
      {"前天", true},
      {"星期一", true},
      {"星期日", true},
      {"查看更多消息", true},
      {"重新编辑", true},
      {"发送", true},
      {"昨天见", false},
      {"发送了", false},
      // beginnings
      {"[转账]100.00", true},
      {"微信转账", true},
      {"已收款100", true},
      {"已被接收", true},
      {"￥100", true},
      {"你撤回了一条消息", true},
      {"收到￥100", false},
      {"他说[转账]", false},
      // anywhere
      {"我拍了拍张三", true},
      {"P以H白abc", true},
      {"xy< o O", true},
      {"点击查看更多", true},
      {"— 以下为新消息 —", true},
      {"置顶聊天", true},
      {"", true},
      {" \u3000", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bubbles_on_white({incoming(300, c.text)}).empty(), c.dropped) << c.text;
  }
}

// A line whose box starts at x = 360 (left of the 55 % line) at cy 300: the grown box the
// green test reads is columns 345..475, rows 284..316; the ring around the box, 355..465 x 287..313.
TEST(ChatBubbles, GreenMustFillTheBubbleBehindTheText) {
  // Green pixels beside the text, as a logo or green writing leaves them: not the owner's bubble.
  Image frame = history_frame({incoming(300, "你好")});
  paint_area(frame, {345, 284, 353, 316}, kBubbleGreen);
  EXPECT_TRUE(parse_chat_bubbles_chromatic({incoming(300, "你好")}, frame, usual_layout()).at(0).is_incoming);
  // A green fill all round the text.
  paint_area(frame, {345, 284, 475, 316}, kBubbleGreen);
  EXPECT_FALSE(parse_chat_bubbles_chromatic({incoming(300, "你好")}, frame, usual_layout()).at(0).is_incoming);
  // Green just outside the grown box does not count.
  frame = filled_frame(kBubbleGreen);
  paint_area(frame, {345, 284, 475, 316}, kWhite);
  EXPECT_TRUE(parse_chat_bubbles_chromatic({incoming(300, "你好")}, frame, usual_layout())[0].is_incoming);
}

// A line box found on a reduced detection copy (a maximised 1920-px window) reaches past the
// owner's bubble's padding, so the ring just outside it lies on the pane: the green fill that
// tells the owner's bubble is inside the box. Green writing inside a box stays no bubble.
TEST(ChatBubbles, TheOwnersFillInsideABoxThatReachesPastTheBubble) {
  const OcrLine line = line_box(904, 404, 960, 433, "马上到");
  const struct {
    const char* what;
    Rect green;  // painted green on the pane
    std::vector<ChatBubble> read;
  } cases[] = {
      {"the bubble 4 px around the box", {900, 400, 964, 436}, {{false, 418.5, 418.5, "马上到"}}},
      {"the bubble 10 px around the box", {894, 394, 970, 443}, {{false, 418.5, 418.5, "马上到"}}},
      {"green strokes over a third of the box", {904, 404, 960, 414}, {}},
  };
  for (const auto& c : cases) {
    Image frame = filled_frame({30, 30, 31});
    paint_area(frame, c.green, {2, 237, 133});
    EXPECT_EQ(parse_chat_bubbles_chromatic({line}, frame, usual_layout()), c.read) << c.what;
  }
}

TEST(ChatBubbles, GreenPixelTest) {
  struct Case {
    Rgb colour;
    bool green;
  };
  const Case cases[] = {{kBubbleGreen, true},     {kWhite, false},        {kLightGrey, false},
                        {{2, 237, 133}, true},    {{124, 255, 58}, true}, {{100, 119, 100}, true},
                        {{100, 118, 100}, false}, {{20, 46, 20}, true},   {{20, 45, 20}, false},
                        {{240, 255, 200}, false}};  // R + 18 is 258: compared in full, not wrapped
  for (const Case& c : cases) {
    Image frame = history_frame({});
    paint_area(frame, {345, 284, 475, 316}, c.colour);
    const auto bubbles = parse_chat_bubbles_chromatic({incoming(300, "你好")}, frame, usual_layout());
    EXPECT_EQ(!bubbles.at(0).is_incoming, c.green)
        << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
  }
}

TEST(ChatBubbles, DirectionByLeftEdgeWithoutGreen) {
  // 320 + trunc(0.55 * (1100 - 320)) = 749
  EXPECT_TRUE(bubbles_on_white({message(748.5, 300, "你好")}).at(0).is_incoming);
  EXPECT_FALSE(bubbles_on_white({message(749, 300, "你好")}).at(0).is_incoming);
}

TEST(ChatBubbles, GreenBubbleOnTheLeftIsOutgoing) {
  Image frame = history_frame({});
  paint_area(frame, {350, 288, 470, 312}, kBubbleGreen);
  EXPECT_FALSE(parse_chat_bubbles_chromatic({incoming(300, "在的")}, frame, usual_layout()).at(0).is_incoming);
}

TEST(ChatBubbles, MergesByDistanceToTheBubblesLastLine) {
  const std::vector<OcrLine> lines = {incoming(200, "你好"), incoming(230, "在吗"), message(900, 300, "在的"),
                                      incoming(380, "明天见"), incoming(415, "好吗")};
  Image frame = history_frame(lines);
  paint_area(frame, {880, 285, 1010, 315}, kBubbleGreen);  // the owner's bubble behind "在的"
  const auto bubbles = parse_chat_bubbles_chromatic(lines, frame, usual_layout());
  const std::vector<ChatBubble> expected = {
      {true, 200, 230, "你好，在吗"}, {false, 300, 300, "在的"}, {true, 380, 415, "明天见，好吗"}};
  EXPECT_EQ(bubbles, expected);
  const PendingMessages pending = extract_pending_incoming_messages(bubbles);
  EXPECT_EQ(pending.bubbles, (std::vector<ChatBubble>{expected[2]}));
  EXPECT_EQ(pending.text, "明天见，好吗");
}

TEST(ChatBubbles, GapTable) {
  struct Case {
    std::vector<double> centres;
    std::size_t bubbles;
  };
  const Case cases[] = {{{200, 240}, 2}, {{200, 239.5}, 1}, {{200, 235, 270}, 1}, {{240, 200}, 2}, {{200, 160.5}, 1}};
  for (const Case& c : cases) {
    std::vector<OcrLine> lines;
    for (double cy : c.centres) lines.push_back(incoming(cy, "嗯"));
    EXPECT_EQ(bubbles_on_white(lines).size(), c.bubbles) << c.centres.front() << ".." << c.centres.back();
  }
}

TEST(ChatBubbles, SortedByCentreYAndDirectionsNeverMerge) {
  const auto bubbles =
      bubbles_on_white({incoming(260, "三"), outgoing(230, "二"), incoming(200, "一"), incoming(260, "四")});
  EXPECT_EQ(texts(bubbles), (std::vector<std::string>{"一", "二", "三，四"}));
  EXPECT_EQ(bubbles[1].is_incoming, false);
}

TEST(ChatBubbles, TextsAreTrimmedBeforeJoining) {
  const auto bubbles = bubbles_on_white({incoming(200, " 你好\u3000"), incoming(220, "\t在吗 ")});
  EXPECT_EQ(texts(bubbles), (std::vector<std::string>{"你好，在吗"}));
}

TEST(ChatBubbles, BoxesBeyondTheFrameOrNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A line whose grown box and ring run off the frame's right edge count only the pixels inside.
  Image frame = history_frame({});
  paint_area(frame, {690, 284, 1100, 316}, kBubbleGreen);
  const OcrLine wide = line_box(700, 292, 1200, 308, "好");  // starts left of the 55 % line
  EXPECT_FALSE(parse_chat_bubbles_chromatic({wide}, frame, usual_layout()).at(0).is_incoming);
  // Lines without a usable centre are never in the history band.
  EXPECT_TRUE(bubbles_on_white({line_box(nan, 200, 500, 216, "a"), line_box(400, nan, 500, 216, "b"),
                                line_box(400, -inf, 500, 216, "c")})
                  .empty());
  // A box whose lower corners lie far outside the frame (its centre stays at (500, 200)) reads
  // the frame's whole width without overflowing.
  OcrLine skewed = line_box(400, 192, 600, 208, "x");
  skewed.box[2].x = 1e300;
  skewed.box[3].x = -1e300;
  const auto bubbles = parse_chat_bubbles_chromatic({skewed}, filled_frame(kBubbleGreen), usual_layout());
  ASSERT_EQ(bubbles.size(), 1u);
  EXPECT_FALSE(bubbles[0].is_incoming);
}

// A card (white, 400-720 x 200-330) holds a title, a summary and, under a faint rule, its
// source; a contact's text bubble follows at y 400. Only the bubble is a message.
TEST(ChatBubbles, ACardsLinesAreNoMessages) {
  const std::vector<OcrLine> lines = {line_box(414, 214, 560, 234, "周末去哪儿玩？"),
                                      line_box(414, 240, 520, 256, "本地生活指南"),
                                      line_box(440, 302, 500, 318, "城市周刊"), incoming(400, "你看下这个")};
  const auto frame_with = [&](void (*mark)(Image&)) {
    Image frame = history_frame({incoming(400, "你看下这个")});
    paint_area(frame, {400, 200, 720, 330}, kWhite);
    mark(frame);
    return frame;
  };
  const struct {
    const char* what;
    void (*mark)(Image&);
    std::vector<std::string> messages;
  } cases[] = {
      {"a faint rule across the card", [](Image& f) { paint_area(f, {412, 290, 708, 291}, {236, 236, 236}); },
       {"你看下这个"}},
      {"a rule of nearly the pane's colour", [](Image& f) { paint_area(f, {400, 290, 720, 291}, {231, 231, 231}); },
       {"你看下这个"}},
      {"no rule: a white region of three lines", [](Image&) {}, {"周末去哪儿玩？，本地生活指南", "城市周刊", "你看下这个"}},
      {"a line of dashes typed in the text", [](Image& f) { paint_area(f, {414, 280, 620, 282}, {25, 25, 25}); },
       {"周末去哪儿玩？，本地生活指南", "城市周刊", "你看下这个"}},
      {"an underline under the summary", [](Image& f) { paint_area(f, {414, 258, 520, 259}, {200, 200, 200}); },
       {"周末去哪儿玩？，本地生活指南", "城市周刊", "你看下这个"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(parse_chat_bubbles_chromatic(lines, frame_with(c.mark), usual_layout())), c.messages) << c.what;
  }
}

// A quote block hangs a few pixels under the message that quotes (6 px on the 125 % captures);
// separate messages stand 18 px or more apart there. Both grow with the client's scale. At
// 100 % the block is so small that the quote's box reaches past it. Only the messages count.
TEST(ChatBubbles, AQuoteBlockUnderItsMessageIsNoMessageAtEveryScale) {
  constexpr Rgb kQuote{240, 240, 240};
  const struct {
    double scale;
    int gap;              // rows of pane between the message and the block
    Rect block;           // the block, its rows counted from its top
    Rect box;             // the quote's box, its rows counted from the block's top
  } cases[] = {
      // The quote screen drawn at 100 % (measured): the box ends a pixel short of the block's
      // right end and 2 rows above its bottom, so more of the ring lies on the pane than on it.
      {1.0, 6, {350, 0, 458, 24}, {358, 5, 457, 22}},
      {1.25, 6, {350, 0, 480, 30}, {360, 6, 470, 24}},   // the captures
      {2.0, 12, {350, 0, 560, 48}, {366, 10, 540, 38}},  // the quote screen drawn at 200 %
      {2.5, 12, {350, 0, 600, 60}, {370, 12, 580, 48}},  // the captures' 6 px grown to 250 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "x" << c.scale);
    WindowLayout layout = usual_layout();
    layout.scale = c.scale;
    Image frame = filled_frame(kPane);
    const int bubble_h = static_cast<int>(36 * c.scale);
    paint_area(frame, {350, 200, 650, 200 + bubble_h}, kWhite);
    const int block_top = 200 + bubble_h + c.gap;
    paint_area(frame, {c.block.left, block_top, c.block.right, block_top + c.block.bottom}, kQuote);
    // The next message, as far below as separate messages stand.
    const int next_top = block_top + c.block.bottom + static_cast<int>(14.4 * c.scale);
    paint_area(frame, {350, next_top, 650, next_top + bubble_h}, kWhite);
    const double inset = 8 * c.scale;
    const std::vector<OcrLine> lines = {
        line_box(350 + inset, 200 + inset, 550, 200 + bubble_h - inset, "收到了"),
        line_box(c.box.left, block_top + c.box.top, c.box.right, block_top + c.box.bottom, "小明：照片"),
        line_box(350 + inset, next_top + inset, 550, next_top + bubble_h - inset, "下次带我")};
    EXPECT_EQ(texts(parse_chat_bubbles_chromatic(lines, frame, layout)),
              (std::vector<std::string>{"收到了", "下次带我"}));
  }
}

// A card at 200 %: its rule starts under the title's first glyph, which the title's box
// overreaches by 7.5 px there (measured on the 4K drawing), nearly 4 at 100 %. Its lines are
// no messages at either scale.
TEST(ChatBubbles, ACardsLinesAreNoMessagesAtEveryScale) {
  for (const double s : {1.0, 2.0}) {
    SCOPED_TRACE(::testing::Message() << "x" << s);
    WindowLayout layout = usual_layout();
    layout.scale = s;
    const auto px = [&](double at_100) { return static_cast<int>(std::lround(at_100 * s)); };
    Image frame = filled_frame(kPane);
    const int x = 340, y = 150;
    paint_area(frame, {x, y, x + px(256), y + px(94)}, kWhite);
    paint_area(frame, {x + px(10), y + px(67), x + px(246), y + px(67) + px(1)}, {236, 236, 236});
    const double text = x + px(11), overreach = 3.75 * s;
    const int next = y + px(94) + px(20);
    paint_area(frame, {x, next, x + px(120), next + px(36)}, kWhite);
    const std::vector<OcrLine> lines = {
        line_box(text - overreach, y + px(8), text + px(100), y + px(27), "报价单.xlsx"),
        line_box(text - overreach, y + px(32), text + px(40), y + px(47), "35.2K"),
        line_box(text - overreach, y + px(73), text + px(70), y + px(88), "微信电脑版"),
        line_box(text - overreach, next + px(9), x + px(100), next + px(27), "你看下这个报价")};
    EXPECT_EQ(texts(parse_chat_bubbles_chromatic(lines, frame, layout)), (std::vector<std::string>{"你看下这个报价"}));
  }
}

TEST(PendingMessages, AfterTheOwnersLastBubble) {
  const ChatBubble in1{true, 100, 100, "一"};
  const ChatBubble in2{true, 200, 200, " 二 "};
  const ChatBubble blank{true, 250, 250, " \u3000"};
  const ChatBubble out{false, 300, 300, "好"};
  struct Case {
    std::vector<ChatBubble> history;
    std::vector<ChatBubble> pending;
    std::string text;
  };
  const Case cases[] = {
      {{}, {}, ""},
      {{in1, in2}, {in1, in2}, "一，二"},
      {{in1, out}, {}, ""},
      {{out, in1, out, in2, blank}, {in2, blank}, "二"},
      {{in1, blank, in2}, {in1, blank, in2}, "一，二"},
  };
  for (const Case& c : cases) {
    const PendingMessages pending = extract_pending_incoming_messages(c.history);
    EXPECT_EQ(pending.bubbles, c.pending);
    EXPECT_EQ(pending.text, c.text);
  }
}

}  // namespace
}  // namespace quelora
