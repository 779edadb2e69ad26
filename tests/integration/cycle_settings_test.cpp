// A hand-edited settings file in the running daemon: a value of the wrong type never stops
// the replies, a malformed list never lets a badge be followed, and every warning reaches
// the run log once.
#include <gtest/gtest.h>

#include <fstream>

#include "daemon/core/main_loop.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/reply/generate_reply.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

const std::string kAlice = "张三";

// One main-loop iteration, as the loop runs it, a second of virtual time later than the last.
double iterate(CycleHarness& h) {
  h.desktop.clock.sleep(1.0);
  return run_main_loop_iteration(h.ctx, scan_and_reply_wechat);
}

struct WrongTypeCase {
  Settings changes;
  std::string warning;      // the start of the one line logged for it
  std::string sent_prefix;  // what goes in front of the canned reply
};

TEST(CycleSettings, AValueOfTheWrongTypeNeverStopsTheReplies) {
  const WrongTypeCase cases[] = {
      {{{"whitelist_mode", "yes"}, {"include_prefix", true}, {"reply_prefix", "[AI] "}},
       "⚠️ 设置 whitelist_mode 应为 true 或 false，文件里是文字：按开启处理",
       "[AI] "},
      {{{"whitelist_mode", nullptr}}, "⚠️ 设置 whitelist_mode 应为 true 或 false，文件里是null", ""},
      {{{"include_prefix", "true"}, {"reply_prefix", "[AI] "}},
       "⚠️ 设置 include_prefix 应为 true 或 false",
       ""},
      {{{"include_prefix", true}, {"reply_prefix", 5}},
       "⚠️ 设置 reply_prefix 应为文字，文件里是数字",
       ""},
      {{{"check_interval_seconds", "soon"}},
       "⚠️ 设置 check_interval_seconds 应为 0 到 3600 之间的秒数",
       ""},
  };
  for (const WrongTypeCase& c : cases) {
    CycleHarness h{{kAlice}};
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.write_settings(c.changes);

    h.client.receive(kAlice, "你好");
    iterate(h);
    h.client.receive(kAlice, "在吗");
    iterate(h);

    ASSERT_EQ(h.client.sends().size(), 2u) << c.changes.dump();
    EXPECT_EQ(h.client.sends()[1].text, c.sent_prefix + h.service.reply) << c.changes.dump();
    EXPECT_EQ(h.count_logged(c.warning), 1u) << c.changes.dump() << " is logged once over two iterations";
    EXPECT_EQ(h.count_logged("⚠️"), 1u) << c.changes.dump();
  }
}

TEST(CycleSettings, AWarningComesBackOnlyAfterTheValueWasMendedAndBrokenAgain) {
  CycleHarness h{{kAlice}};
  const std::string warning = "⚠️ 设置 whitelist_mode";
  h.write_settings({{"whitelist_mode", 1}});
  iterate(h);
  iterate(h);
  EXPECT_EQ(h.count_logged(warning), 1u);
  h.write_settings({{"whitelist_mode", true}});
  iterate(h);
  h.write_settings({{"whitelist_mode", "on"}});
  iterate(h);
  EXPECT_EQ(h.count_logged(warning), 2u);
}

struct MalformedListCase {
  Settings changes;
  bool answers_open_conversation;
};

TEST(CycleSettings, AMalformedListFollowsNoBadge) {
  // Whitelist mode off would follow the stranger's badge; a blacklist naming them would not.
  const MalformedListCase cases[] = {
      {{{"blacklist", "路人甲"}}, true},         {{{"blacklist", {"路人甲", 7}}}, true},
      {{{"blacklist", nullptr}}, true},          {{{"whitelist", {{"name", kAlice}}}}, false},
      {{{"whitelist", {kAlice, false}}}, false},
  };
  for (const MalformedListCase& c : cases) {
    CycleHarness h{{kAlice}};
    h.write_settings({{"whitelist_mode", false}});
    h.write_settings(c.changes);
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.client.receive("路人甲", "点开我");
    h.client.receive(kAlice, "你好");

    iterate(h);
    iterate(h);

    EXPECT_EQ(h.client.open_conversation(), kAlice) << c.changes.dump();
    EXPECT_EQ(h.count_logged("🔔"), 0u) << c.changes.dump();
    EXPECT_EQ(h.client.sends().size(), c.answers_open_conversation ? 1u : 0u) << c.changes.dump();
    EXPECT_EQ(h.count_logged("文字的列表"), 1u) << c.changes.dump();
  }
}

TEST(CycleSettings, AMissingKeyIsLoggedOnceAndTheFallbackLineStillGoes) {
  CycleHarness h{{kAlice}};
  h.settings["openai_api"]["api_key"] = "";
  h.write_settings(Settings::object());
  h.client.add_sent(kAlice, "早上好");
  h.client.open(kAlice);
  h.client.receive(kAlice, "你好");

  iterate(h);
  iterate(h);

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].text, kFallbackReply);
  EXPECT_TRUE(h.service.requests.empty());
  EXPECT_EQ(h.count_logged("⚠️ 未设置 API Key"), 1u);
}

TEST(CycleSettings, ATopLevelThatIsNotAnObjectAnswersNobodyAndPausesTwoSeconds) {
  CycleHarness h{{kAlice}};
  std::ofstream(h.files.settings, std::ios::binary) << R"(["张三"])";
  h.client.add_sent(kAlice, "早上好");
  h.client.open(kAlice);
  h.client.receive(kAlice, "你好");
  h.client.receive("路人甲", "点开我");

  EXPECT_EQ(iterate(h), 2.0);

  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_EQ(h.client.open_conversation(), kAlice);
  EXPECT_EQ(h.count_logged("⚠️ 设置文件的最外层不是 JSON 对象"), 1u);
}

}  // namespace
}  // namespace quelora::cycle_testing
