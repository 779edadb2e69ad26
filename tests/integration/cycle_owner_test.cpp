// Whole cycles with an owner at the desk: sends and switch clicks wait for the owner to stop,
// a send that waited too long is kept and sent later, the daemon's own keys do not count as
// the owner's, away mode, a locked session and an input box that already holds text.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/session_lock_lines.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

using platform::MouseMessage;

const std::string kAlice = "张三";
const std::string kBob = "李四";

struct CycleOwnerTest : ::testing::Test {
  CycleHarness h{{kAlice, kBob}};
  double last_owner_input = 0.0;

  void SetUp() override {
    h.client.add_contact(kAlice);
    h.client.add_contact(kBob);
    h.client.add_sent(kAlice, "早上好");
    h.client.add_sent(kBob, "早");
    h.client.open(kAlice);
  }

  double now() { return h.desktop.clock.now(); }

  // The owner presses a key every half second from now until `seconds` from now.
  void owner_types_for(double seconds) {
    for (double at = 0.0; at <= seconds + 1e-9; at += 0.5) {
      h.desktop.clock.schedule_in(at, [this] {
        h.desktop.owner_input();
        last_owner_input = now();
      });
    }
  }

  double first_key_at() const {
    const auto& keys = h.desktop.key_events();
    return keys.empty() ? -1.0 : keys.front().at;
  }

  std::size_t switch_clicks() const {
    return static_cast<std::size_t>(std::count_if(h.desktop.posted_mouse().begin(), h.desktop.posted_mouse().end(),
                                                  [&](const platform::sim::SimPostedMouse& m) { return h.on_session_list(m); }));
  }
};

TEST_F(CycleOwnerTest, ASendWaitsUntilTheOwnerStopsTyping) {
  h.client.receive(kAlice, "在吗");
  owner_types_for(5.0);  // through the settle wait and beyond

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_TRUE(h.client.sends()[0].delivered);
  EXPECT_GE(first_key_at(), last_owner_input + 1.5) << "no key before the owner was idle for 1.5 s";
  EXPECT_EQ(h.count_logged("⏳ [等待主人空闲] 主人正在使用键盘鼠标，回复【张三】等主人停手 1.5 秒后再做"), 1u);
  EXPECT_EQ(h.count_logged("⏸️"), 0u);
}

TEST_F(CycleOwnerTest, ASendThatWaitedTooLongIsKeptAndSentByALaterCycle) {
  h.client.receive(kAlice, "在吗");
  owner_types_for(40.0);

  h.cycle();
  EXPECT_EQ(h.count_logged("⏸️ [让行主人] 主人持续使用键盘鼠标已等待 20.0 "
                           "秒，回复【张三】留到之后的循环再做"),
            1u);
  EXPECT_EQ(h.count_logged("📌 [保留回复]"), 1u);
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_TRUE(h.ctx.state.kept_replies.contains(kAlice));

  h.desktop.clock.sleep(40.0 - (now() - platform::sim::SimClock::start_time) + 2.0);
  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kAlice);
  EXPECT_EQ(h.client.sends()[0].text, h.service.reply);
  EXPECT_EQ(h.service.requests.size(), 1u) << "the kept reply, no second model call";
  EXPECT_GE(first_key_at(), last_owner_input + 1.5);
}

TEST_F(CycleOwnerTest, TheDaemonsOwnKeystrokesDoNotMakeTheOwnerLookActive) {
  // A quiet time far longer than the gap between our Enter and the next click.
  h.write_settings({{"owner_quiet_seconds", 10}});
  h.client.receive(kAlice, "在吗");
  h.client.receive(kBob, "你好");  // a badge to follow right after the reply to Alice

  h.cycle();  // answers Alice
  h.cycle();  // switches to Bob within a second of its own Enter, and answers him

  ASSERT_EQ(h.client.sends().size(), 2u);
  EXPECT_EQ(h.client.sends()[1].conversation, kBob);
  EXPECT_EQ(h.count_logged("⏳"), 0u);
}

TEST_F(CycleOwnerTest, ASwitchClickWaitsForTheOwnerAndSkipsAListThatChangedMeanwhile) {
  h.client.receive(kBob, "你好");
  owner_types_for(3.0);
  double clicked_at = 0.0;
  DeskClient desk(h.client);
  desk.after_click = [&](bool) {
    if (clicked_at == 0.0) clicked_at = now();
  };
  h.desktop.find(h.hwnd)->content = &desk;

  h.cycle();

  EXPECT_EQ(h.count_logged("⏳ [等待主人空闲] 主人正在使用键盘鼠标，切换到【李四】的点击等主人停手"), 1u);
  EXPECT_EQ(switch_clicks(), 1u);
  EXPECT_GE(clicked_at, last_owner_input + 1.5);

  // While the owner works, a new message moves another row: the waited-for click is dropped.
  h.desktop.clock.sleep(10.0);
  h.client.receive(kAlice, "在吗");
  h.client.open(kBob);
  h.client.add_sent(kBob, "嗯");
  owner_types_for(3.0);
  h.desktop.clock.schedule_in(1.0, [this] { h.client.receive("王五", "hi"); });
  const std::size_t clicks_before = switch_clicks();
  h.cycle();
  EXPECT_EQ(h.count_logged("↩️ [会话列表已变化]"), 1u);
  EXPECT_EQ(switch_clicks(), clicks_before);
}

TEST_F(CycleOwnerTest, AwayModeRepliesOnlyOnceTheOwnerHasBeenAwayLongEnough) {
  h.write_settings({{"reply_only_when_away_minutes", 10}});
  h.desktop.owner_input();
  h.desktop.clock.sleep(60.0);
  h.client.receive(kAlice, "在吗");
  h.client.receive(kBob, "你好");

  h.cycle();
  h.desktop.clock.sleep(5.0);
  h.cycle();
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_TRUE(h.desktop.posted_mouse().empty()) << "no switch either";
  EXPECT_TRUE(h.service.requests.empty());
  EXPECT_EQ(h.count_logged("🙋 [主人在场]"), 1u);

  h.desktop.clock.sleep(10 * 60.0);
  h.cycle();
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kAlice);

  // Off again: the owner who was at the desk a minute ago is answered for as before.
  h.write_settings({{"reply_only_when_away_minutes", 0}});
  h.desktop.owner_input();
  h.desktop.clock.sleep(60.0);
  h.cycle();
  EXPECT_EQ(h.client.sends().size(), 2u);
}

TEST_F(CycleOwnerTest, ALockedSessionClicksAndTypesNothingAndRepliesAfterTheUnlock) {
  h.client.receive(kAlice, "在吗");
  h.client.receive(kBob, "你好");
  h.desktop.set_session_locked(true);

  for (int i = 0; i < 3; ++i) {
    h.cycle();
    h.desktop.clock.sleep(2.0);
  }
  EXPECT_TRUE(h.desktop.posted_mouse().empty());
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.service.requests.empty());
  EXPECT_EQ(h.count_logged(kSessionLockedLine), 1u);

  h.desktop.set_session_locked(false);
  h.cycle();
  EXPECT_EQ(h.count_logged(kSessionUnlockedLine), 1u);
  ASSERT_GE(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kAlice);
}

TEST_F(CycleOwnerTest, ALockDuringTheModelCallKeepsTheReplyForAfterTheUnlock) {
  h.client.receive(kAlice, "在吗");
  h.service.during_request = [this] { h.desktop.set_session_locked(true); };

  h.cycle();
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.ctx.state.kept_replies.contains(kAlice));

  h.service.during_request = nullptr;
  h.desktop.set_session_locked(false);
  h.desktop.clock.sleep(2.0);
  h.cycle();
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.service.requests.size(), 1u);
}

// The chat client, and the owner touching a key a moment after the first Ctrl+V arrives.
class OwnerKeyAfterPaste final : public platform::sim::SimWindowContent {
 public:
  OwnerKeyAfterPaste(platform::sim::SimChatClient& client, platform::sim::SimDesktop& desktop, double delay)
      : client_(client), desktop_(desktop), delay_(delay) {}
  Image paint(int w, int h) const override { return client_.paint(w, h); }
  std::vector<platform::sim::SimTextLine> text_lines(int w, int h) const override { return client_.text_lines(w, h); }
  void click(int x, int y, int w, int h) override { client_.click(x, y, w, h); }
  void key_down(std::uint8_t key, bool ctrl, const std::optional<std::string>& clip) override {
    client_.key_down(key, ctrl, clip);
    if (key == 'V' && ctrl && !armed_) {
      armed_ = true;
      desktop_.clock.schedule_in(delay_, [this] { desktop_.owner_input(); });
    }
  }

 private:
  platform::sim::SimChatClient& client_;
  platform::sim::SimDesktop& desktop_;
  double delay_;
  bool armed_ = false;
};

// The owner's input after our Ctrl+V is the owner's once it lies more than one system tick
// (16 ms) after our last key (Ctrl up, 0.01 s after Ctrl+V): no longer allowance is ours.
TEST(CycleOwnerInput, OwnerInputAnyTimeBetweenPasteAndEnterWithholdsEnter) {
  for (const double delay : {0.03, 0.05, 0.10, 0.15}) {
    SCOPED_TRACE(delay);
    CycleHarness h{{kAlice}};
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.client.receive(kAlice, "在吗");
    // Captures slow enough that Enter could only come after the owner's input.
    h.desktop.set_capture_seconds(0.2);
    OwnerKeyAfterPaste client(h.client, h.desktop, delay);
    h.desktop.find(h.hwnd)->content = &client;

    h.cycle();

    EXPECT_EQ(h.count_logged("🚫 [主人正在操作] 粘贴后主人用了键盘鼠标，未按回车：【张三】本次未回复"), 1u);
    EXPECT_TRUE(h.client.sends().empty()) << "no Enter";
    EXPECT_EQ(h.client.draft(), h.service.reply) << "the reply stays as a draft";
  }
}

TEST_F(CycleOwnerTest, ABoxHoldingTextDefersAndTheLogSaysWhoseTextItIs) {
  // The owner's own draft in Alice's box.
  h.client.click(605, 690, 1100, 750);  // the input box
  h.client.key_down(86, true, std::string("我自己在写"));
  h.client.receive(kAlice, "在吗");

  h.cycle();
  EXPECT_EQ(h.count_logged("不是我们留下的，可能是主人的草稿，不碰它"), 1u);
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_EQ(h.client.draft(), "我自己在写");
  EXPECT_TRUE(h.ctx.state.kept_replies.contains(kAlice));

  // Our own text left by an Enter that never arrived is recognised as ours.
  h.client.clear_box();  // the owner deletes the draft
  DeskClient desk(h.client);
  desk.lose_enters = 1;
  h.desktop.find(h.hwnd)->content = &desk;
  h.desktop.clock.sleep(2.0);
  h.cycle();  // the kept reply is pasted, its Enter lost: our text stays in the box
  EXPECT_EQ(h.count_logged("回车后 3 秒文字仍在输入框里"), 1u);
  h.client.receive(kAlice, "人呢");
  h.service.reply = "人在的";  // the new text gets another reply: the old one must not go with it
  h.desktop.clock.sleep(2.0);
  h.cycle();
  EXPECT_EQ(h.count_logged("是我们先前未发出的回复"), 1u);
  EXPECT_TRUE(h.client.sends().empty());
}

// The owner answers the contact before our reply goes out, by hand on the PC or from the
// phone (its bubble shows on the PC the same way): the reply is dropped and the text is
// taken as answered, before anything is clicked or written to the clipboard.
TEST(CycleOwnerAnswers, AnAnswerOfTheOwnersDuringTheSettleOrTheModelCallDropsTheReply) {
  enum class When { settle, model_call };
  enum class How { by_hand, phone };
  for (const When when : {When::settle, When::model_call}) {
    for (const How how : {How::by_hand, How::phone}) {
      SCOPED_TRACE(::testing::Message() << (when == When::settle ? "settle" : "model call") << ", "
                                        << (how == How::by_hand ? "by hand" : "phone"));
      CycleHarness h{{kAlice}};
      h.client.add_sent(kAlice, "早上好");
      h.client.open(kAlice);
      h.client.receive(kAlice, "在吗");
      const auto answer = [&h, how] {
        if (how == How::phone) {
          h.client.add_sent(kAlice, "我来了");
          return;
        }
        const Rect box = h.client.skin().text_area(1100, 750);
        h.desktop.owner_input();
        h.client.click(box.left + 5, box.top + 5, 1100, 750);
        h.client.type("我来了");
        h.client.key_down(13, false, std::nullopt);
      };
      if (when == When::settle) {
        h.desktop.clock.schedule_in(0.5, answer);
      } else {
        h.service.during_request = answer;
      }
      h.desktop.clipboard.put("主人复制的内容");
      const std::size_t clipboard_writes = h.desktop.clipboard.writes().size();

      h.cycle();
      h.service.during_request = nullptr;
      h.desktop.clock.sleep(5.0);
      h.cycle();  // the answered text is not taken up again

      EXPECT_EQ(h.count_logged("⏸️ [主人接管] 主人已亲自回复【张三】，暂停代回至 "), 1u);
      EXPECT_EQ(h.service.requests.size(), when == When::settle ? 0u : 1u);
      for (const auto& send : h.client.sends()) EXPECT_NE(send.text, h.service.reply);
      EXPECT_TRUE(h.desktop.posted_mouse().empty()) << "no click into the box";
      EXPECT_EQ(h.desktop.clipboard.writes().size(), clipboard_writes) << "no clipboard write";
      EXPECT_EQ(h.client.history(kAlice).back().text, "我来了");
    }
  }
}

// After a hand answer the contact is left to the owner for owner_takeover_minutes: their
// next message is not answered until then; with 0 it is answered at once.
TEST(CycleOwnerAnswers, AHandAnswerLeavesTheContactToTheOwnerForTheSetMinutes) {
  const struct {
    double minutes;
    const char* line;
    std::size_t requests_after_one_minute;
  } cases[] = {{10, "⏸️ [主人接管] 主人已亲自回复【张三】，暂停代回至 ", 0},
               {0, "⏸️ [主人接管] 主人已亲自回复【张三】，本条不再代回", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    CycleHarness h{{kAlice}};
    h.write_settings({{"owner_takeover_minutes", c.minutes}});
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.client.receive(kAlice, "在吗");
    h.desktop.clock.schedule_in(0.5, [&h] { h.client.add_sent(kAlice, "我来了"); });
    h.cycle();
    EXPECT_EQ(h.count_logged(c.line), 1u);

    h.desktop.clock.sleep(60.0);
    h.client.receive(kAlice, "那晚上见？");
    h.cycle();
    EXPECT_EQ(h.service.requests.size(), c.requests_after_one_minute);

    h.desktop.clock.sleep(10.0 * 60.0);
    h.cycle();
    EXPECT_EQ(h.service.requests.size(), 1u) << "answered once the pause is over";
  }
}

// A draft of the owner's in the open conversation holds up only that conversation's reply,
// and while it is there the daemon neither clicks into the box nor writes the clipboard.
TEST(CycleOwnerDraft, ADraftInTheOpenChatIsNeverTouchedAndOtherContactsAreStillAnswered) {
  CycleHarness h{{kAlice, kBob}};
  h.client.add_sent(kAlice, "早上好");
  h.client.add_sent(kBob, "早");
  h.client.open(kAlice);
  const Rect box = h.client.skin().text_area(1100, 750);
  h.client.click(box.left + 5, box.top + 5, 1100, 750);
  h.client.type("我自己在写");
  h.client.receive(kAlice, "在吗");
  h.client.receive(kBob, "你好");
  // What the daemon did while the draft's conversation was open.
  int box_clicks = 0;
  std::optional<std::size_t> writes_while_draft;
  DeskClient desk(h.client);
  desk.after_click = [&](bool focused) {
    if (writes_while_draft) return;
    if (h.client.open_conversation() == kAlice) {
      box_clicks += focused;
    } else {
      writes_while_draft = h.desktop.clipboard.writes().size();
    }
  };
  h.desktop.find(h.hwnd)->content = &desk;

  for (int cycle = 0; cycle < 3; ++cycle) {
    h.cycle();
    h.desktop.clock.sleep(5.0);
  }
  EXPECT_EQ(box_clicks, 0) << "no click into the box while the draft is there";
  EXPECT_EQ(writes_while_draft, std::optional<std::size_t>{0}) << "no clipboard write";

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kBob);
  EXPECT_TRUE(h.client.sends()[0].delivered);
  h.client.open(kAlice);
  EXPECT_EQ(h.client.draft(), "我自己在写");
}

}  // namespace
}  // namespace quelora::cycle_testing
