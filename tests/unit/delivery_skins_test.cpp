// The send path's readers on the simulated client in every measured skin, at every display
// scale and window size: the regions it measures are where the skin draws them, a draft
// is seen, and only our new bubble verifies. The skin comes from the captures' table, so
// none of these positions is taken from the code under test.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "daemon/delivery/input_box_check.h"
#include "daemon/delivery/outgoing_verify.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/session_survey.h"
#include "platform/sim/sim_chat_client.h"

namespace quelora {
namespace {

using platform::sim::InputHeight;
using platform::sim::SimChatClient;
using platform::sim::SimChatStyle;
using platform::sim::SkinId;

struct Window {
  int width, height;
};

struct Case {
  SkinId skin;
  double scale;
  InputHeight input;
  Window window;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const SkinId skin : {SkinId::v39_light, SkinId::v4_dark, SkinId::v4_light}) {
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
      const auto size = [&](int w, int h) { return Window{static_cast<int>(w * scale), static_cast<int>(h * scale)}; };
      // The client's smallest main window, a usual one, and a maximised one on a 1920 screen.
      for (const Window window : {size(700, 500), size(1100, 750), Window{1920, 1040}}) {
        if (window.width > 3840 || window.height > 2160) continue;
        all.push_back({skin, scale, InputHeight::tall, window});
        if (skin == SkinId::v39_light) all.push_back({skin, scale, InputHeight::short_, window});
      }
    }
  }
  all.push_back({SkinId::v4_dark, 2.0, InputHeight::tall, Window{3840, 2088}});
  return all;
}

SimChatClient client_with_history(const Case& c) {
  SimChatClient client(SimChatStyle{.skin = c.skin, .scale = c.scale, .input_height = c.input});
  client.add_contact("李四");
  client.receive("张三", "你好，在吗");
  client.add_sent("张三", "在的");
  client.receive("张三", "明天几点见面？");
  client.open("张三");
  return client;
}

TEST(SkinsAtEveryScale, TheSendPathMeasuresWhereTheClientDrawsAndReadsBoxAndBubble) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(::testing::Message() << platform::sim::skin_name(c.skin) << " x" << c.scale << " "
                                      << c.window.width << "x" << c.window.height
                                      << (c.input == InputHeight::short_ ? " short input" : ""));
    SimChatClient client = client_with_history(c);
    const auto& skin = client.skin();
    const int w = c.window.width;
    const int h = c.window.height;
    const Image frame = client.paint(w, h);
    const WindowLayout layout = measure_wechat_layout(frame);

    EXPECT_NEAR(layout.scale, c.scale, 0.051);
    EXPECT_NEAR(layout.chat_start_x, skin.pane_left(), 2);
    ASSERT_TRUE(layout.input.found);
    EXPECT_NEAR(layout.input.top, skin.input_area(w, h).top, 2);
    EXPECT_NEAR(history_rect(w, h, layout).top, skin.history(w, h).top, 2 * c.scale + 1);

    // The empty box, then one character typed by the owner.
    EXPECT_FALSE(input_box_has_text(frame, layout)) << "the empty box";
    const Rect typing = skin.text_area(w, h);
    client.click(typing.left + 5, typing.top + 5, w, h);
    client.type("嗯");
    EXPECT_TRUE(input_box_has_text(client.paint(w, h), layout)) << "one typed character";
    client.clear_box();

    // The lowest message is theirs; our reply's new bubble verifies, their next one does not.
    const HistoryView before = read_history(frame, layout);
    EXPECT_FALSE(before.lowest_is_green);
    SimChatClient ours = client;
    ours.add_sent("张三", "好的");
    EXPECT_TRUE(shows_new_outgoing_bubble(before, read_history(ours.paint(w, h), layout))) << "our bubble";
    SimChatClient theirs = client;
    theirs.receive("张三", "好的");
    EXPECT_FALSE(shows_new_outgoing_bubble(before, read_history(theirs.paint(w, h), layout))) << "their bubble";
  }
}

// The open row at the bottom of a small window is cut by its edge, and plain avatars are as
// flat as a selected row: neither may pass for the list's row pitch.
TEST(SkinsAtEveryScale, TheScaleHoldsWhenTheOpenRowIsCutByTheWindowsBottom) {
  for (const SkinId skin : {SkinId::v39_light, SkinId::v4_dark}) {
    for (const double scale : {1.0, 1.25, 1.5}) {
      SCOPED_TRACE(::testing::Message() << platform::sim::skin_name(skin) << " x" << scale);
      SimChatClient client(SimChatStyle{.skin = skin, .scale = scale});
      for (const char* name : {"小明明", "小明", "李四", "张三丰", "李思", "王五", "老王"}) client.add_contact(name);
      client.open("老王");
      const int height = static_cast<int>(500 * scale);
      ASSERT_GT(client.skin().row_top(6) + client.skin().px.row_pitch, height) << "the open row must be cut";
      const WindowLayout layout = measure_wechat_layout(client.paint(static_cast<int>(700 * scale), height));
      EXPECT_NEAR(layout.scale, scale, 0.051);
    }
  }
}

// The selected row holds the contact's name and, under it, a preview of the last message;
// both lie on the row's highlight. The name tells whose conversation is open, never the
// preview, even when the preview starts with a whitelisted name.
TEST(SkinsAtEveryScale, TheHighlightedRowIsReadByItsNameNotItsPreview) {
  for (const SkinId skin : {SkinId::v4_dark, SkinId::v4_light}) {
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
      SCOPED_TRACE(::testing::Message() << platform::sim::skin_name(skin) << " x" << scale);
      SimChatClient client(SimChatStyle{.skin = skin, .scale = scale});
      client.receive("张伟", "你好");
      client.receive("羽毛球小分队", "刘洋：周六打球吗");
      client.open("羽毛球小分队");
      const int w = static_cast<int>(1100 * scale), h = static_cast<int>(750 * scale);
      const Image frame = client.paint(w, h);
      std::vector<OcrLine> lines;
      for (const platform::sim::SimTextLine& line : client.text_lines(w, h)) {
        const Rect& b = line.box;
        const auto x0 = static_cast<double>(b.left), x1 = static_cast<double>(b.right);
        const auto y0 = static_cast<double>(b.top), y1 = static_cast<double>(b.bottom);
        lines.push_back({{PointF{x0, y0}, PointF{x1, y0}, PointF{x1, y1}, PointF{x0, y1}}, line.text, 0.99});
      }
      const SessionSurvey survey =
          survey_session_list(frame, lines, measure_wechat_layout(frame), true, {"张伟", "刘洋"}, {});
      EXPECT_EQ(survey.active_green_text, std::optional<std::string>("羽毛球小分队"));
    }
  }
}

}  // namespace
}  // namespace quelora
