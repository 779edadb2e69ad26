// The send procedure inside whole cycles: re-targeting and its proof, the safety fuse,
// kept replies, the clipboard, the input box, late bubbles, lost keys and the foreground.
#include <gtest/gtest.h>

#include <functional>

#include <utility>

#include "daemon/cycle/reply_dispatch.h"
#include "daemon/delivery/send_reply.h"
#include "platform/sim/sim_chat_scene.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

using platform::MouseMessage;
using platform::sim::SimSend;

const std::string kAlice = "张三";
const std::string kBob = "李四";
constexpr const char* kUserClipboard = "用户自己复制的文字";

// Alice's conversation open, the owner's own window in the foreground with text on the clipboard.
struct SendScene {
  CycleHarness h{{kAlice, kBob}};
  platform::WindowHandle user_window = 0;

  SendScene() {
    h.client.add_contact(kBob);
    h.client.add_contact(kAlice);
    h.client.add_sent(kAlice, "早上好");
    h.client.add_sent(kBob, "早");
    h.client.open(kAlice);
    h.desktop.clipboard.put(kUserClipboard);
    platform::sim::SimWindow notes;
    notes.class_name = "Notepad";
    notes.title = "笔记";
    notes.rect = {0, 0, 500, 400};
    notes.thread_id = 4242;
    user_window = h.desktop.add_window(notes);
    h.desktop.set_foreground_window(user_window);
  }

  // The user opens another conversation while the daemon waits for the rest of a burst.
  void user_opens_during_settle_wait(const std::string& name) {
    h.desktop.clock.schedule_in(1.0, [this, name] { h.client.open(name); });
  }
  // ... or while the reply is being generated.
  void user_opens_during_model_call(const std::string& name) {
    h.service.during_request = [this, name, done = false]() mutable {
      if (!done) h.client.open(name);
      done = true;
    };
  }
  DeskClient& desk() {
    h.desktop.find(h.hwnd)->content = &desk_;
    return desk_;
  }
  std::size_t delivered() const {
    std::size_t count = 0;
    for (const SimSend& send : h.client.sends()) count += send.delivered;
    return count;
  }
  DeskClient desk_{h.client};

  // Clicks on the session list, and how many of them landed on the contact's row.
  std::pair<std::size_t, std::size_t> list_clicks_on(const std::string& name) const {
    std::size_t clicks = 0;
    std::size_t on_row = 0;
    for (const auto& m : h.desktop.posted_mouse()) {
      if (!h.on_session_list(m)) continue;
      ++clicks;
      const int row = h.client.skin().row_at(m.x, m.y);
      on_row += row >= 0 && static_cast<std::size_t>(row) < h.client.contacts().size() &&
                h.client.contacts()[static_cast<std::size_t>(row)].name == name;
    }
    return {clicks, on_row};
  }
};

struct CycleSendTest : ::testing::Test, SendScene {};

TEST_F(CycleSendTest, ASwitchDuringTheSettleWaitEndsTheCycleUntakenAndNothingIsRead) {
  h.client.receive(kAlice, "你好");
  h.client.receive(kBob, "在吗");  // unread text in the conversation the owner opens
  user_opens_during_settle_wait(kBob);

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [等待期间会话已切换] 聚合等待期间打开的会话已不是【张三】，本轮不回复"), 1u);
  EXPECT_TRUE(h.service.requests.empty()) << "Bob's text is never sent to the service as Alice's";
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_FALSE(h.ctx.state.last_processed_signature.contains(kAlice)) << "Alice's text is still to answer";
}

TEST_F(CycleSendTest, WrongConversationWithTheTargetListedIsReopenedByOneProvenClickThenSent) {
  h.client.receive(kAlice, "你好");
  user_opens_during_model_call(kBob);

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [发送前纠偏] 检测到窗口偏离（当前为【李四】），正在重定向锁定【张三】..."), 1u);
  EXPECT_EQ(h.count_logged("🎯 [后台静默纠偏] 已重新切入【张三】聊天视窗"), 1u);
  EXPECT_EQ(list_clicks_on(kAlice), std::make_pair(std::size_t{1}, std::size_t{1})) << "one click, on the target's row";
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kAlice);
  EXPECT_TRUE(h.client.sends()[0].delivered);
}

TEST_F(CycleSendTest, AReTargetingClickThatOpensAnotherRowIsRefused) {
  h.client.receive(kAlice, "你好");
  user_opens_during_model_call(kBob);
  // A message reorders the list between the reading and the click: the row now holds Bob.
  desk().after_click = [this](bool) {
    if (h.client.open_conversation() == kAlice) h.client.open(kBob);
  };

  h.cycle();

  EXPECT_EQ(h.count_logged("🚫 [纠偏核验未通过] 点击后打开的是【李四】而不是【张三】，放弃本次发送以防串发！"), 1u);
  EXPECT_EQ(h.count_logged("📤"), 0u);
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.client.sends().empty());
}

TEST_F(CycleSendTest, TargetMissingFromTheListTriggersTheSafetyFuseAndKeepsTheReply) {
  // Enough other contacts above Alice to push her row out of the visible list.
  for (int i = 0; i < 12; ++i) h.client.add_contact("同事" + std::to_string(i));
  h.client.move_to_top(kBob);
  for (int i = 0; i < 12; ++i) h.client.move_to_top("同事" + std::to_string(i));
  h.client.receive(kAlice, "你好");
  user_opens_during_model_call(kBob);

  h.cycle();

  EXPECT_EQ(h.count_logged("🚫 [安全熔断] 未在列表中定位到目标【张三】，放弃本次发送以防串发！"), 1u);
  EXPECT_EQ(h.count_logged("📤"), 0u);
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_EQ(h.desktop.clipboard.write_attempts(), 0);
  EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
  EXPECT_EQ(h.desktop.foreground_window(), user_window);
  EXPECT_FALSE(h.ctx.state.last_processed_signature.contains(kAlice));
  EXPECT_EQ(h.ctx.state.kept_replies.at(kAlice).pending_text, "你好");
  EXPECT_TRUE(h.ctx.state.api_conversation_history.empty()) << "an unsent reply was never said";

  // The owner opens Alice again: the kept reply goes out after fresh proofs, no new model call.
  h.client.open(kAlice);
  h.desktop.clock.sleep(1.0);
  h.cycle();

  EXPECT_EQ(h.count_logged("♻️ [发送保留回复]"), 1u);
  EXPECT_EQ(h.service.requests.size(), 1u);
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kAlice);
  EXPECT_TRUE(h.ctx.state.kept_replies.empty());
  EXPECT_EQ(h.ctx.state.last_processed_signature.at(kAlice), make_signature(kAlice, "你好"));
  EXPECT_EQ(h.ctx.state.api_conversation_history.at(kAlice).size(), 2u);
}

TEST_F(CycleSendTest, AKeptReplyIsDroppedWhenThePendingTextChanged) {
  h.ctx.state.kept_replies[kAlice] = KeptReply{"你好", "旧的回复"};
  h.client.receive(kAlice, "你好");
  h.client.receive(kAlice, "在吗");

  h.cycle();

  EXPECT_EQ(h.service.requests.size(), 1u);
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].text, h.service.reply);
  EXPECT_TRUE(h.ctx.state.kept_replies.empty());
}

TEST(CycleSendAlone, EmptyTitleIsReportedAsNotTheTargetAndAnUnlistedTargetIsRefused) {
  CycleHarness h{{kAlice}};
  h.client.add_contact(kBob);  // nothing is open: the header shows no title

  EXPECT_EQ(send_reply_instant(h.ctx, h.hwnd, kAlice, "hi", Image{}), SendOutcome::not_sent);

  EXPECT_EQ(h.log_messages(),
            (std::vector<std::string>{"⚠️ [发送前纠偏] 检测到窗口偏离（当前为【非目标】），正在重定向锁定【张三】...",
                                      "🚫 [安全熔断] 未在列表中定位到目标【张三】，放弃本次发送以防串发！"}));
  EXPECT_TRUE(h.desktop.posted_mouse().empty());
}

// A frame without the input area's separator cannot show where typed text goes: nothing is
// clicked, typed or put on the clipboard, and the refusal is said once while it lasts.
TEST(CycleSendAlone, AnInputAreaThatCannotBeFoundRefusesTheSendAndSaysSoOnce) {
  CycleHarness h{{kAlice}};
  h.client = platform::sim::SimChatClient(platform::sim::SimChatStyle{.input_separator = false});
  h.client.add_contact(kAlice);
  h.client.open(kAlice);
  h.client.receive(kAlice, "在吗");

  for (int cycle = 0; cycle < 3; ++cycle) h.cycle();

  EXPECT_EQ(h.count_logged("🚫 [界面未识别] 画面中未找到输入框（分隔线或输入框边框）"), 1u);
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_TRUE(h.desktop.posted_mouse().empty());
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.desktop.clipboard.writes().empty());
}

TEST(CycleSendAlone, TitleMatchingTheTargetSendsWithoutAnyListClick) {
  CycleHarness h{{kAlice}};
  h.client.add_contact(kAlice);
  h.client.open(kAlice);

  EXPECT_EQ(send_reply_instant(h.ctx, h.hwnd, kAlice, "hi", Image{}), SendOutcome::verified);

  EXPECT_EQ(h.log_messages(), (std::vector<std::string>{"📤 正在回复【张三】: hi",
                                                        "✅ [后台静默秒回成功] 已回复【张三】！(物理鼠标 0 移动，窗口层级已锁定)"}));
  ASSERT_EQ(h.desktop.posted_mouse().size(), 2u) << "only the input-box click";
  // Inside the box's text area, where the client takes the click as focus for typing.
  const Rect typing = h.client.skin().text_area(1100, 750);
  const auto& click = h.desktop.posted_mouse()[0];
  EXPECT_TRUE(click.x >= typing.left && click.x < typing.right && click.y >= typing.top && click.y < typing.bottom)
      << click.x << "," << click.y;
  EXPECT_EQ(h.client.sends().size(), 1u);
}

TEST(CycleSendAlone, AGroupWhoseRowLooksLikeTheTargetIsNeverTypedInto) {
  CycleHarness h{{kAlice}};
  h.client.add_contact("张三的家人群(8)");
  h.client.open("张三的家人群(8)");
  h.client.receive("张三的家人群(8)", "吃饭了吗");

  h.cycle();

  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.client.sends().empty());
}

TEST_F(CycleSendTest, ClipboardBusyInBothAttemptsTypesNothingAndKeepsTheReply) {
  h.client.receive(kAlice, "你好");
  h.desktop.clipboard.make_busy(6);  // three writes per attempt, two attempts

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [剪贴板写入受阻(尝试 1/2)] 系统剪贴板正被其他程序独占，稍后重试..."), 1u);
  EXPECT_EQ(h.count_logged("⚠️ [剪贴板写入受阻(尝试 2/2)] 系统剪贴板正被其他程序独占，稍后重试..."), 1u);
  EXPECT_EQ(h.count_logged("❌ [未发出] 【张三】的回复没有发出"), 1u);
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
  EXPECT_EQ(h.desktop.clipboard.write_attempts(), 6) << "six refused writes; the owner's content never left";
  EXPECT_TRUE(h.ctx.state.kept_replies.contains(kAlice));
}

TEST_F(CycleSendTest, TheUsersClipboardTextComesBackAfterASend) {
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.desktop.clipboard.writes(), (std::vector<std::string>{h.service.reply, kUserClipboard}));
  EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
}

TEST_F(CycleSendTest, AClipboardThatCannotBeSavedIsNeverOverwritten) {
  h.client.receive(kAlice, "你好");
  h.desktop.clipboard.make_unreadable(100);

  h.cycle();

  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_TRUE(h.desktop.clipboard.writes().empty());
  EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
}

TEST_F(CycleSendTest, ForegroundIsHandedBackAndTheClientSentToTheBottom) {
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.desktop.foreground_window(), user_window);
  EXPECT_EQ(h.desktop.z_order().back(), h.hwnd);
  EXPECT_TRUE(h.desktop.attached().empty());
}

TEST_F(CycleSendTest, ARefusedForegroundPressesNoKey) {
  h.client.receive(kAlice, "你好");
  h.desktop.refuse_foreground(true);

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [前台切换被拒(尝试 1/2)] 微信未能成为前台窗口，本次不按任何键"), 1u);
  EXPECT_EQ(h.count_logged("⚠️ [前台切换被拒(尝试 2/2)] 微信未能成为前台窗口，本次不按任何键"), 1u);
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_EQ(h.desktop.foreground_window(), user_window);
  EXPECT_TRUE(h.ctx.state.kept_replies.contains(kAlice));
}

TEST_F(CycleSendTest, TheOwnersDraftIsNeverPastedOver) {
  h.client.receive(kAlice, "你好");
  // The owner has typed into Alice's box: the daemon's click focuses it, the draft shows.
  desk().after_click = [this](bool focused) {
    if (focused && h.client.draft().empty()) h.client.key_down(86, true, std::string("我马上"));
  };

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [输入框非空(尝试 1/2)]"), 1u);
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_EQ(h.client.draft(), "我马上");
}

// Each case: what goes wrong after the paste, how many sends follow, the verdict, and
// whether the text is taken up (a reply that was certainly not sent is kept instead).
TEST_F(CycleSendTest, LateBubblesLostKeysAndLatePastesNeverSendTwice) {
  struct Case {
    const char* name;
    int lose_pastes, lose_enters, greenless_paints;
    std::size_t delivered;
    const char* log_line;
    bool taken_up;
  };
  const Case cases[] = {
      {"a bubble painted late is seen by the second look", 0, 0, 1, 1, "✅", true},
      {"a bubble that never paints: the box emptied, nothing is pasted again", 0, 0, 1000, 1,
       "❓ [已发送，未确认] 已按回车、输入框已清空，但未见【张三】的新绿底气泡", true},
      {"a lost Enter leaves our text in the box and nothing more", 0, 1, 0, 0, "回车后 3 秒文字仍在输入框里，不再粘贴",
       false},
      {"a lost paste is pasted once more", 1, 0, 0, 1, "(尝试 1/2)] 未检测到新绿底气泡，正在执行强力二次重试...", true},
  };
  for (const Case& c : cases) {
    SendScene fresh;
    fresh.h.client.receive(kAlice, "你好");
    DeskClient& desk = fresh.desk();
    desk.lose_pastes = c.lose_pastes;
    desk.lose_enters = c.lose_enters;
    desk.greenless_paints_after_enter = c.greenless_paints;

    fresh.h.cycle();

    EXPECT_EQ(fresh.delivered(), c.delivered) << c.name;
    EXPECT_EQ(fresh.h.count_logged(c.log_line), 1u) << c.name;
    EXPECT_EQ(fresh.h.ctx.state.last_processed_signature.contains(kAlice), c.taken_up) << c.name;
    EXPECT_EQ(fresh.h.ctx.state.kept_replies.contains(kAlice), !c.taken_up) << c.name;
    EXPECT_EQ(fresh.h.desktop.clipboard.contents(), kUserClipboard) << c.name;
  }
}

TEST_F(CycleSendTest, OurTextLeftInTheBoxIsSentLaterWithEnterAloneOnce) {
  h.client.receive(kAlice, "你好");
  desk().lose_enters = 1;
  h.cycle();
  ASSERT_TRUE(h.client.sends().empty());
  ASSERT_EQ(h.count_logged("❌ [未发出]"), 1u);
  const std::size_t clipboard_writes = h.desktop.clipboard.writes().size();

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_NE(h.client.sends()[0].text.find(h.service.reply), std::string::npos);
  EXPECT_EQ(h.count_logged("♻️ [补按回车(尝试 1/2)]"), 1u);
  EXPECT_EQ(h.desktop.clipboard.writes().size(), clipboard_writes) << "nothing pasted on top of it";
  EXPECT_EQ(h.count_logged("✅"), 1u);
  h.cycle();
  EXPECT_EQ(h.client.sends().size(), 1u);
}

// The client, with something happening on the desk right after each Enter it takes.
class AfterEnter final : public platform::sim::SimWindowContent {
 public:
  AfterEnter(platform::sim::SimChatClient& client, std::function<void()> then)
      : client_(client), then_(std::move(then)) {}
  Image paint(int w, int h) const override { return client_.paint(w, h); }
  std::vector<platform::sim::SimTextLine> text_lines(int w, int h) const override { return client_.text_lines(w, h); }
  void click(int x, int y, int w, int h) override { client_.click(x, y, w, h); }
  void key_down(std::uint8_t key, bool ctrl, const std::optional<std::string>& clip) override {
    client_.key_down(key, ctrl, clip);
    if (key == 13) then_();
  }

 private:
  platform::sim::SimChatClient& client_;
  std::function<void()> then_;
};

// The client opens another conversation by itself right after our Enter (a notification,
// say): the reply is said to have possibly gone there, never as sent, and never sent again.
TEST_F(CycleSendTest, AConversationChangeRightAfterEnterIsSaidAsAPossibleWrongLandingNeverAsSent) {
  h.client.receive(kAlice, "你好");
  AfterEnter client(h.client, [this] { h.client.open(kBob); });
  h.desktop.find(h.hwnd)->content = &client;

  h.cycle();
  h.desktop.clock.sleep(5.0);
  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ 回复可能误发到【李四】，请在两分钟内撤回"), 1u);
  EXPECT_EQ(h.count_logged("✅"), 0u);
  EXPECT_EQ(h.client.sends().size(), 1u);
  EXPECT_TRUE(h.ctx.state.last_processed_signature.contains(kAlice)) << "taken up: never sent a second time";
  EXPECT_FALSE(h.ctx.state.api_conversation_history.contains(kAlice)) << "not remembered as said";
}

TEST_F(CycleSendTest, AForegroundTheOwnersWindowDoesNotGetBackIsLogged) {
  h.client.receive(kAlice, "你好");
  AfterEnter client(h.client, [this] { h.desktop.refuse_foreground(true); });
  h.desktop.find(h.hwnd)->content = &client;

  h.cycle();

  EXPECT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.count_logged("⚠️ [前台归还被拒] 未能把前台交还给主人原来的窗口"), 1u);
}

// A title read as a look-alike of the contact ("张三丰" for 张三) is never answered, and
// said once while it reads the same.
TEST(CycleSendAlone, ATitleThatOnlyResemblesTheContactIsSaidOnce) {
  CycleHarness h{{"Bob1"}};
  h.client.add_contact("Bobl");
  h.client.open("Bobl");
  h.client.receive("Bobl", "hi");

  h.cycle();
  h.desktop.clock.sleep(5.0);
  h.client.receive("Bobl", "hello?");
  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [标题不符] 打开的会话标题读作【Bobl】，与白名单好友【Bob1】不完全一致"), 1u);
  EXPECT_TRUE(h.client.sends().empty());
}

// A reply kept for ten minutes without going out is dropped, and the text gets a fresh one.
TEST_F(CycleSendTest, AKeptReplyExpiresAfterTenMinutes) {
  h.client.receive(kAlice, "你好");
  h.desktop.refuse_foreground(true);
  h.cycle();
  ASSERT_TRUE(h.ctx.state.kept_replies.contains(kAlice));
  ASSERT_EQ(h.service.requests.size(), 1u);

  h.desktop.clock.sleep(11.0 * 60.0);
  h.desktop.refuse_foreground(false);
  h.cycle();

  EXPECT_EQ(h.count_logged("🗑️ [保留回复过期] 【张三】的保留回复已超过 10 分钟未能发出"), 1u);
  EXPECT_EQ(h.service.requests.size(), 2u) << "a fresh reply for the text as it is now";
  EXPECT_EQ(h.client.sends().size(), 1u);
}

// A client far behind on its input handles our Ctrl+V and Enter after we stopped looking:
// the reply goes out once, in one copy, and the owner's clipboard is neither pasted nor lost.
TEST(CycleSendLateInput, AClientBehindOnItsInputSendsTheReplyOnceAndPastesNothingElse) {
  for (const double lag : {0.3, 0.8, 1.5}) {
    SCOPED_TRACE(lag);
    CycleHarness h{{kAlice}};
    h.desktop.clipboard.put(kUserClipboard);
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.client.receive(kAlice, "你好");
    h.desktop.set_input_lag(lag);

    for (int cycle = 0; cycle < 3; ++cycle) {
      h.cycle();
      h.desktop.clock.sleep(1.0);
    }

    ASSERT_EQ(h.client.sends().size(), 1u);
    const std::string& sent = h.client.sends().front().text;
    EXPECT_EQ(sent, h.service.reply) << "one copy of the reply, nothing of the owner's clipboard";
    EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
  }
}

}  // namespace
}  // namespace quelora::cycle_testing
