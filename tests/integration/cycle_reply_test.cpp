// Answering the open conversation, end to end on the simulated desktop in virtual time.
#include <gtest/gtest.h>

#include "daemon/cycle/reply_dispatch.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

using platform::sim::SimMessage;
using platform::sim::SimSend;

// Runs whole daemon cycles against a scripted client and checks what came out. The fixture gives
// each test a fresh harness with both contacts whitelisted and the first one's conversation open;
// the test then queues messages or changes settings, the model service or the desktop, and calls
// cycle() one or more times. Results are read from the client's recorded sends, the service's
// requests, the log and the daemon's state. Anything meant to happen inside a cycle must be
// scheduled on the virtual clock beforehand, because cycle() returns only when the cycle is over.
const std::string kAlice = "张三";
const std::string kBob = "李四";

struct CycleReplyTest : ::testing::Test {
  CycleHarness h{{kAlice, kBob}};

  // Alice's chat starts with our own bubble last, so nothing awaits a reply until a test calls
  // receive().
  void SetUp() override {
    h.client.add_contact(kAlice);
    h.client.add_contact(kBob);
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
  }

  // Keeps only the sends that reached a conversation. Tests that must rule out even a failed
  // attempt look at h.client.sends() directly.
  std::vector<SimSend> delivered() const {
    std::vector<SimSend> out;
    for (const SimSend& send : h.client.sends()) {
      if (send.delivered) out.push_back(send);
    }
    return out;
  }
};

TEST_F(CycleReplyTest, OneMessageGetsOneReplyInItsConversation) {
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kAlice);
  EXPECT_EQ(h.client.sends()[0].text, h.service.reply);
  EXPECT_TRUE(h.client.sends()[0].input_focused);
  EXPECT_EQ(h.service.requests.size(), 1u);
  const std::vector<std::string> log = h.log_messages();
  EXPECT_NE(std::find(log.begin(), log.end(), "\n📩 [当前会话锁定·连发聚合] 收到当前好友【张三】新消息(1条): \"你好\""),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "📤 正在回复【张三】: " + h.service.reply), log.end());
  // The success line has to be the last one of the cycle, so anything logged after it fails the
  // test.
  EXPECT_EQ(log.back(), "✅ [后台静默秒回成功] 已回复【张三】！(物理鼠标 0 移动，窗口层级已锁定)");
  // The signature covers contact and text together and is stored per contact; later cycles compare
  // against it.
  EXPECT_EQ(h.ctx.state.last_processed_signature.at(kAlice), make_signature(kAlice, "你好"));

  // Our bubble now comes last: the next cycles find nothing to answer.
  h.desktop.clock.sleep(1.0);
  h.cycle();
  EXPECT_EQ(h.client.sends().size(), 1u);
}

TEST_F(CycleReplyTest, ABurstOfThreeIsOneLogMessageAndOneReply) {
  h.client.receive(kAlice, "在吗");
  h.client.receive(kAlice, "晚上一起吃饭");
  h.client.receive(kAlice, "七点怎么样");

  h.cycle();

  EXPECT_EQ(h.count_logged("新消息(3条): \"在吗，晚上一起吃饭，七点怎么样\""), 1u);
  EXPECT_EQ(delivered().size(), 1u);
  EXPECT_EQ(h.service.requests.size(), 1u);
}

TEST_F(CycleReplyTest, AMessageArrivingDuringTheSettleWaitJoinsTheAnsweredText) {
  h.client.receive(kAlice, "在吗");
  // One second falls inside the settle wait, so the second text arrives after the cycle's first
  // look but before the model is asked.
  h.desktop.clock.schedule_in(1.0, [&] { h.client.receive(kAlice, "有事找你"); });

  h.cycle();

  EXPECT_EQ(h.count_logged("新消息(2条): \"在吗，有事找你\""), 1u);
  EXPECT_EQ(h.ctx.state.last_processed_signature.at(kAlice), make_signature(kAlice, "在吗，有事找你"));
  EXPECT_EQ(delivered().size(), 1u);
  EXPECT_NE(h.service.requests[0].body.find("在吗，有事找你"), std::string::npos);
}

// The repeated text gives the signature already stored for Alice, so it is skipped although our
// reply stands between the two. The single 📩 line shows it is not even announced.
TEST_F(CycleReplyTest, TheSameTextAgainAfterOurReplyIsNotAnswered) {
  h.client.receive(kAlice, "哈哈");
  h.cycle();
  ASSERT_EQ(delivered().size(), 1u);

  h.client.receive(kAlice, "哈哈");
  h.desktop.clock.sleep(1.0);
  h.cycle();

  EXPECT_EQ(delivered().size(), 1u);
  EXPECT_EQ(h.count_logged("📩"), 1u);
}

TEST_F(CycleReplyTest, ADifferentTextAfterOurReplyIsAnswered) {
  h.client.receive(kAlice, "哈哈");
  h.cycle();
  h.client.receive(kAlice, "真好笑");
  h.desktop.clock.sleep(1.0);
  h.cycle();

  EXPECT_EQ(delivered().size(), 2u);
  EXPECT_EQ(h.count_logged("新消息(1条): \"真好笑\""), 1u);
}

// Alice's text counts as processed although nothing was sent; otherwise each cycle would take it
// up again and Bob's badge would never be followed.
TEST_F(CycleReplyTest, ATakenUpTextWithoutReplyLetsTheDaemonMoveOnToOtherContacts) {
  h.service.reply = "（沉默）";  // cleans to nothing: no reply is sent
  h.client.receive(kAlice, "你好");
  h.client.receive(kBob, "有空吗");  // an unread badge the daemon follows next

  for (int i = 0; i < 3; ++i) {
    h.cycle();
    h.desktop.clock.sleep(1.0);
  }

  EXPECT_EQ(h.count_logged("新消息(1条): \"你好\""), 1u) << "Alice's text is taken up once";
  EXPECT_EQ(h.count_logged("\n🔔 [当前已回完·极速切入] 发现白名单好友【李四】未读红点，正在锁定切入..."), 1u);
  EXPECT_EQ(h.count_logged("新消息(1条): \"有空吗\""), 1u) << "Bob is not left waiting";
  EXPECT_TRUE(h.client.sends().empty());
  // Without a reply, the contact's half of the exchange is not remembered either.
  EXPECT_TRUE(h.ctx.state.api_conversation_history.empty());
}

TEST_F(CycleReplyTest, TheExchangeIsRememberedOnlyOnceItsReplyWasSeenSent) {
  h.client.receive(kAlice, "你好");
  // The model has already answered when the foreground is refused, so the reply is kept for the
  // next cycle.
  h.desktop.refuse_foreground(true);
  h.cycle();
  EXPECT_TRUE(h.ctx.state.api_conversation_history.empty()) << "a reply never typed was never said";

  h.desktop.refuse_foreground(false);
  h.desktop.clock.sleep(1.0);
  h.cycle();
  ASSERT_EQ(delivered().size(), 1u);
  EXPECT_EQ(h.ctx.state.api_conversation_history.at(kAlice),
            (std::vector<ChatMessage>{{"user", "你好"}, {"assistant", h.service.reply}}));
  EXPECT_EQ(h.service.requests.size(), 1u) << "the kept reply went out without a new model call";
}

TEST_F(CycleReplyTest, ThePrefixGoesRightInFrontOfTheReply) {
  h.write_settings({{"include_prefix", true}, {"reply_prefix", "[AI自动回复] "}});
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(delivered().size(), 1u);
  // The prefix's own trailing space is the only separator; none is added.
  EXPECT_EQ(delivered()[0].text, "[AI自动回复] " + h.service.reply);
}

TEST_F(CycleReplyTest, WithThePrefixSwitchedOffTheReplyGoesAlone) {
  // The prefix text stays configured, so only the switch decides.
  h.write_settings({{"include_prefix", false}, {"reply_prefix", "[AI自动回复] "}});
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(delivered().size(), 1u);
  EXPECT_EQ(delivered()[0].text, h.service.reply);
}

TEST_F(CycleReplyTest, AFailingServiceSendsTheFallbackReply) {
  h.service.status = 503;
  h.client.receive(kAlice, "你好");

  h.cycle();

  ASSERT_EQ(delivered().size(), 1u);
  EXPECT_EQ(delivered()[0].text, "在呢，刚才没注意看手机，怎么啦？");
}

// Being open is not enough: 王五 is missing from the harness's whitelist, so the message is neither
// announced nor answered.
TEST_F(CycleReplyTest, ANonWhitelistedConversationIsNeverAnswered) {
  h.client.add_contact("王五");
  h.client.open("王五");
  h.client.receive("王五", "你好");

  h.cycle();

  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_EQ(h.count_logged("📩"), 0u);
}

}  // namespace
}  // namespace quelora::cycle_testing
