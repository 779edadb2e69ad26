// "Sent" means visible: the history's lowest message is an own bubble that was not there
// before. Pictures come from the simulated client, so bubbles, avatars and the pane are
// drawn as the readers see them.
#include <gtest/gtest.h>

#include <functional>

#include "daemon/delivery/outgoing_verify.h"
#include "daemon/delivery/title_strip_proof.h"
#include "daemon/ocr/window_layout.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"

namespace quelora {
namespace {

using platform::sim::SimChatClient;

constexpr int kWidth = 1100;
constexpr int kHeight = 750;

const WindowLayout& layout() {
  // As measured on the simulated client.
  static const WindowLayout usual = measure_wechat_layout(SimChatClient().paint(kWidth, kHeight));
  return usual;
}

HistoryView history_of(const SimChatClient& client) { return read_history(client.paint(kWidth, kHeight), layout()); }

TEST(OutgoingVerify, GreenIsAClearMarginOverRedAndBlue) {
  struct Case {
    int r, g, b;
    bool green;
  };
  for (const Case& c : std::vector<Case>{{149, 236, 105, true},
                                         {255, 255, 255, false},
                                         {245, 245, 245, false},
                                         {27, 46, 27, true},
                                         {27, 45, 27, false},
                                         {100, 118, 99, false},
                                         {99, 118, 99, true}}) {
    EXPECT_EQ(is_bubble_green(c.r, c.g, c.b), c.green) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(OutgoingVerify, HistoryIsThePaneBetweenHeaderAndInputArea) {
  const Rect drawn = SimChatClient().skin().history(kWidth, kHeight);
  EXPECT_EQ(history_rect(kWidth, kHeight, layout()), drawn);
  const Rect short_frame = history_rect(kWidth, 40, layout());
  EXPECT_EQ(short_frame.bottom, 40) << "a frame shorter than the layout: the band ends at its bottom";
  EXPECT_GE(short_frame.height(), 0) << "never negative";
}

// Each case: the conversation before the attempt, what the attempt did, and the verdict.
TEST(OutgoingVerify, OnlyANewLowestOwnBubbleCounts) {
  struct Case {
    const char* name;
    std::function<void(SimChatClient&)> before;
    std::function<void(SimChatClient&)> attempt;
    bool verified;
  };
  const auto waiting = [](SimChatClient& c) {
    c.add_sent("张三", "早上好");
    c.receive("张三", "你好");
  };
  const auto full_pane = [](SimChatClient& c) {
    for (int i = 0; i < 12; ++i) {
      c.add_sent("张三", "好的");
      c.receive("张三", "第" + std::to_string(i) + "条消息");
    }
  };
  const Case cases[] = {
      {"a paste that never arrived beside an old green bubble", waiting, [](SimChatClient&) {}, false},
      {"the reply's bubble below the contact's", waiting, [](SimChatClient& c) { c.add_sent("张三", "好的"); }, true},
      {"a full pane that scrolls", full_pane, [](SimChatClient& c) { c.add_sent("张三", "好的"); }, true},
      {"the same text as the own bubble already lowest", [](SimChatClient& c) { c.add_sent("张三", "好的"); },
       [](SimChatClient& c) { c.add_sent("张三", "好的"); }, true},
      {"the contact wrote again instead", waiting, [](SimChatClient& c) { c.receive("张三", "人呢"); }, false},
      {"an empty conversation that stays empty", [](SimChatClient& c) { c.add_contact("张三"); },
       [](SimChatClient&) {}, false},
      {"the first message of an empty conversation", [](SimChatClient& c) { c.add_contact("张三"); },
       [](SimChatClient& c) { c.add_sent("张三", "在的"); }, true},
  };
  for (const Case& c : cases) {
    SimChatClient client;
    c.before(client);
    client.open("张三");
    const HistoryView before = history_of(client);
    c.attempt(client);
    EXPECT_EQ(shows_new_outgoing_bubble(before, history_of(client)), c.verified) << c.name;
  }
}

TEST(OutgoingVerify, LooksAfterItsWaitAtAFreshCapture) {
  platform::sim::SimDesktop desktop;
  SimChatClient client;
  client.receive("张三", "你好");
  client.open("张三");
  const auto window = desktop.add_chat_client(client, 3, {0, 0, kWidth, kHeight});
  struct NoHttp final : platform::Http {
    platform::HttpResponse send(const platform::HttpRequest&) override { return {}; }
  } http;
  platform::Platform os = desktop.platform(http);
  client.add_sent("李四", "好的");
  const HistoryView before = history_of(client);
  const Image strip = title_strip_pixels(client.paint(kWidth, kHeight), layout());
  desktop.clock.schedule_in(0.5, [&] { client.add_sent("张三", "好的"); });

  const auto look = [&](const HistoryView& from, double wait) {
    return look_for_outgoing_bubble(os, window, layout(), from, strip, wait).result;
  };
  EXPECT_EQ(look(before, 0.22), BubbleLook::no_new_bubble) << "not painted yet";
  EXPECT_EQ(look(before, 1.0), BubbleLook::new_bubble) << "painted late";
  EXPECT_EQ(desktop.clock.sleeps(), (std::vector<double>{0.22, 1.0}));

  // The owner opens a conversation whose lowest message is an own bubble: not this send's.
  SimChatClient other;
  other.receive("张三", "你好");
  other.open("张三");
  const HistoryView unsent = history_of(other);
  client.open("李四");
  EXPECT_EQ(look(unsent, 0.22), BubbleLook::other_conversation);

  desktop.remove_window(window);
  EXPECT_NE(look(before, 0.22), BubbleLook::new_bubble) << "a window that is gone";
}

}  // namespace
// Our reply as OCR reads its bubble, against the owner's answer from the phone.
TEST(OutgoingVerify, ABubbleReadsAsOurReplyDespiteOcrNoiseAndNotAsAnotherText) {
  const std::string sent = "[AI自动回复] 好的，Bob1 明天10点见😀";
  const struct {
    const char* read;
    bool ours;
  } cases[] = {
      {"[AI自动回复] 好的，Bob1 明天10点见😀", true},
      {"AI自动回复]好的,Bobl明天1O点见", true},         // spaces, punctuation, 1/l, 0/O, emoji gone
      {"[AI自动回复] 好的，Bob1，明天10点见", true},     // two lines joined
      {"[AI自动回复] 好的，B0b1 明大10点", true},        // a misread and a lost character
      {"我马上到", false},                               // the owner's answer
      {"好的", false},                                   // a short answer that shares a word
      {"", false},
      {"[AI自动回复] 好的，Bob1 明天10点见 不过我可能会晚一点到，你先点菜吧", false},  // more than ours
  };
  for (const auto& c : cases) EXPECT_EQ(reads_as_sent(c.read, sent), c.ours) << c.read;
  EXPECT_TRUE(reads_as_sent("", "😀👍")) << "nothing to compare on";
}

}  // namespace quelora
