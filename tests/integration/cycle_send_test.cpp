// The send procedure inside whole cycles: re-targeting, the safety fuse, the clipboard,
// the verification retry and the foreground window.
#include <gtest/gtest.h>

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

struct CycleSendTest : ::testing::Test {
  CycleHarness h{{kAlice, kBob}};
  platform::WindowHandle user_window = 0;

  void SetUp() override {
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

  std::size_t clicks_at_x(int x) const {
    std::size_t count = 0;
    for (const auto& m : h.desktop.posted_mouse()) count += m.message == MouseMessage::left_up && m.x == x;
    return count;
  }
};

TEST_F(CycleSendTest, WrongConversationWithTheTargetListedIsReopenedByOneClickThenSent) {
  h.client.receive(kAlice, "你好");
  user_opens_during_settle_wait(kBob);

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [发送前纠偏] 检测到窗口偏离（当前为【李四】），正在重定向锁定【张三】..."), 1u);
  EXPECT_EQ(h.count_logged("🎯 [后台静默纠偏] 已重新切入【张三】聊天视窗"), 1u);
  EXPECT_EQ(clicks_at_x(176), 1u) << "one click at 0.16 x 1100 on the target's row";
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kAlice);
  EXPECT_TRUE(h.client.sends()[0].delivered);
}

TEST_F(CycleSendTest, TargetMissingFromTheListTriggersTheSafetyFuse) {
  // Enough other contacts above Alice to push her row out of the visible list.
  for (int i = 0; i < 12; ++i) h.client.add_contact("同事" + std::to_string(i));
  h.client.move_to_top(kBob);
  for (int i = 0; i < 12; ++i) h.client.move_to_top("同事" + std::to_string(i));
  h.client.receive(kAlice, "你好");
  user_opens_during_settle_wait(kBob);

  h.cycle();

  EXPECT_EQ(h.count_logged("🚫 [安全熔断] 未在列表中定位到目标【张三】，放弃本次发送以防串发！"), 1u);
  EXPECT_EQ(h.count_logged("📤"), 0u);
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_EQ(h.desktop.clipboard.write_attempts(), 0);
  EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
  EXPECT_EQ(h.desktop.foreground_window(), user_window);
  EXPECT_EQ(h.ctx.state.last_processed_signature.at(kAlice), make_signature(kAlice, "你好"));
}

TEST(CycleSendAlone, EmptyTitleIsReportedAsNotTheTargetAndAnUnlistedTargetIsRefused) {
  CycleHarness h{{kAlice}};
  h.client.add_contact(kBob);  // nothing is open: the header shows no title

  EXPECT_FALSE(send_reply_instant(h.ctx, h.hwnd, kAlice, "hi"));

  EXPECT_EQ(h.log_messages(),
            (std::vector<std::string>{"⚠️ [发送前纠偏] 检测到窗口偏离（当前为【非目标】），正在重定向锁定【张三】...",
                                      "🚫 [安全熔断] 未在列表中定位到目标【张三】，放弃本次发送以防串发！"}));
  EXPECT_TRUE(h.desktop.posted_mouse().empty());
}

TEST(CycleSendAlone, TitleMatchingTheTargetSendsWithoutAnyListClick) {
  CycleHarness h{{kAlice}};
  h.client.add_contact(kAlice);
  h.client.open(kAlice);

  EXPECT_TRUE(send_reply_instant(h.ctx, h.hwnd, kAlice, "hi"));

  EXPECT_EQ(h.log_messages(), (std::vector<std::string>{"📤 正在回复【张三】: hi",
                                                        "✅ [后台静默秒回成功] 已回复【张三】！(物理鼠标 0 移动，窗口层级已锁定)"}));
  ASSERT_EQ(h.desktop.posted_mouse().size(), 2u) << "only the input-box click";
  EXPECT_EQ(h.desktop.posted_mouse()[0].x, 605);
  EXPECT_EQ(h.desktop.posted_mouse()[0].y, 690);
  EXPECT_EQ(h.client.sends().size(), 1u);
}

TEST_F(CycleSendTest, ClipboardBusyInBothAttemptsTypesNothingAndRestoresTheClipboard) {
  h.client.receive(kAlice, "你好");
  h.desktop.clipboard.make_busy(6);  // three writes per attempt, two attempts

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [剪贴板写入受阻(尝试 1/2)] 系统剪贴板正被其他程序独占，稍后重试..."), 1u);
  EXPECT_EQ(h.count_logged("⚠️ [剪贴板写入受阻(尝试 2/2)] 系统剪贴板正被其他程序独占，稍后重试..."), 1u);
  EXPECT_EQ(h.log_messages().back(), "❌ [发送脱靶告警] 重试后仍未检测到绿底气泡！");
  EXPECT_TRUE(h.desktop.key_events().empty());
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
  EXPECT_EQ(h.desktop.clipboard.write_attempts(), 7) << "six refused writes, then the restore";
}

TEST_F(CycleSendTest, TheUsersClipboardTextComesBackAfterASend) {
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.desktop.clipboard.writes(), (std::vector<std::string>{h.service.reply, kUserClipboard}));
  EXPECT_EQ(h.desktop.clipboard.contents(), kUserClipboard);
}

TEST_F(CycleSendTest, AnUnreadableClipboardIsNotWrittenBack) {
  h.client.receive(kAlice, "你好");
  h.desktop.clipboard.make_unreadable(1);

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.desktop.clipboard.writes(), std::vector<std::string>{h.service.reply});
}

TEST_F(CycleSendTest, ForegroundIsHandedBackAndTheClientSentToTheBottom) {
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.desktop.foreground_window(), user_window);
  EXPECT_EQ(h.desktop.z_order().back(), h.hwnd);
  EXPECT_TRUE(h.desktop.attached().empty());
}

// Shows the chat client, except that chosen paints (counted from 1) come out without any
// green, as if the new bubble had not been drawn yet.
class LateBubblePaint final : public platform::sim::SimWindowContent {
 public:
  LateBubblePaint(platform::sim::SimChatClient& client, int hidden_paint) : client_(client), hidden_(hidden_paint) {}
  Image paint(int width, int height) const override {
    Image image = client_.paint(width, height);
    if (++paints_ == hidden_) {
      for (std::size_t i = 0; i < image.rgb.size(); i += 3) image.rgb[i + 1] = image.rgb[i];
    }
    return image;
  }
  std::vector<platform::sim::SimTextLine> text_lines(int w, int h) const override { return client_.text_lines(w, h); }
  void click(int x, int y, int w, int h) override { client_.click(x, y, w, h); }
  void key_down(std::uint8_t key, bool ctrl, const std::optional<std::string>& clip) override {
    client_.key_down(key, ctrl, clip);
  }

 private:
  platform::sim::SimChatClient& client_;
  int hidden_;
  mutable int paints_ = 0;
};

TEST_F(CycleSendTest, VerificationFailingOnceIsFollowedByASecondAttempt) {
  h.client.receive(kAlice, "你好");
  // Paints: the cycle's frame, the settle re-read, the pre-send check, then the first verification.
  LateBubblePaint content(h.client, 4);
  h.desktop.find(h.hwnd)->content = &content;

  h.cycle();

  EXPECT_EQ(h.count_logged("⚠️ [发送闭环验收未通过(尝试 1/2)] 未检测到新绿底气泡，正在执行强力二次重试..."), 1u);
  EXPECT_EQ(h.count_logged("尝试 2/2"), 0u);
  EXPECT_EQ(h.log_messages().back(), "✅ [后台静默秒回成功] 已回复【张三】！(物理鼠标 0 移动，窗口层级已锁定)");
  EXPECT_EQ(h.desktop.key_events().size(), 12u) << "the keystroke block ran twice";
  EXPECT_EQ(h.client.sends().size(), 2u);
}

TEST_F(CycleSendTest, VerificationFailingTwiceEndsWithTheMissAlarm) {
  h.client.receive(kAlice, "你好");
  h.desktop.find(h.hwnd)->paint = platform::sim::SimPaint::black;
  h.desktop.move_window(h.hwnd, -3000, -3000, 1100, 750);  // parked and dark: no screen copy either

  const bool sent = send_reply_instant(h.ctx, h.hwnd, kAlice, "好的");

  EXPECT_FALSE(sent);
  EXPECT_EQ(h.count_logged("发送闭环验收未通过(尝试 1/2)"), 1u);
  EXPECT_EQ(h.count_logged("发送闭环验收未通过(尝试 2/2)"), 1u);
  EXPECT_EQ(h.log_messages().back(), "❌ [发送脱靶告警] 重试后仍未检测到绿底气泡！");
}

}  // namespace
}  // namespace quelora::cycle_testing
