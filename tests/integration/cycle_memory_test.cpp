// The conversation memory across restarts and the owner's clear from the panel: what the
// daemon remembered comes back after a restart only when the owner asked for it, a damaged
// file never stops the replies, and a clear reaches the very next request of every contact.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/memory_settings.h"
#include "daemon/reply/memory_keeper.h"
#include "panel/logic/memory_clear.h"
#include "platform/shared_file.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

const std::string kAlice = "张三";
const std::string kBob = "李四";

// The texts of the request's messages after the system message: the memory it carried, then
// the new text.
std::vector<std::string> carried(const platform::HttpRequest& request) {
  const nlohmann::json messages = nlohmann::json::parse(request.body)["messages"];
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < messages.size(); ++i) texts.push_back(messages[i]["content"]);
  return texts;
}

// The contact writes while their conversation is open, and the daemon answers.
void exchange(CycleHarness& h, const std::string& contact, const std::string& text) {
  h.client.open(contact);
  h.client.receive(contact, text);
  h.cycle();
}

// A new daemon process in the same folder: nothing of the last one's state is left.
void restart(CycleHarness& h) { h.ctx.state = DaemonState{}; }

TEST(CycleMemory, ComesBackAfterARestartOnlyWhenRememberingAcrossRestarts) {
  for (const bool remember : {true, false}) {
    SCOPED_TRACE(remember ? "remembering" : "not remembering");
    CycleHarness h{{kAlice}};
    h.write_settings({{kRememberAcrossRestartsKey, remember}});
    exchange(h, kAlice, "在吗");
    ASSERT_EQ(h.client.sends().size(), 1u);
    EXPECT_EQ(std::filesystem::exists(h.files.memory), remember);

    restart(h);
    exchange(h, kAlice, "明天见？");
    ASSERT_EQ(h.service.requests.size(), 2u);
    const std::vector<std::string> expected =
        remember ? std::vector<std::string>{"在吗", h.service.reply, "明天见？"} : std::vector<std::string>{"明天见？"};
    EXPECT_EQ(carried(h.service.requests[1]), expected);
    EXPECT_EQ(h.count_logged("🧠 [对话记忆] 已载入 1 位好友的对话记忆"), remember ? 1u : 0u);
  }
}

TEST(CycleMemory, AFileThatCannotBeUsedIsSetAsideOnceAndTheRepliesGoOn) {
  const struct {
    const char* name;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"garbage", "\x01\x02 not a memory", "⚠️ [对话记忆] quelora_memory_dev.dat 不是对话记忆文件，已改名为 quelora_memory_dev.dat.bad 另存"},
      {"a later version", "quelora-memory 7\nwhatever", "⚠️ [对话记忆] quelora_memory_dev.dat 是未知的版本 7，已改名为"},
      {"another user's", "quelora-memory 1\nnot protected for this user", "无法为当前 Windows 用户解密，已改名为"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycleHarness h{{kAlice}};
    h.write_settings({{kRememberAcrossRestartsKey, true}});
    ASSERT_TRUE(platform::write_shared_file(h.files.memory, c.bytes));
    exchange(h, kAlice, "在吗");
    h.cycle();
    EXPECT_EQ(h.client.sends().size(), 1u);
    EXPECT_EQ(h.count_logged(c.line), 1u);
    EXPECT_EQ(h.count_logged("[对话记忆]"), 1u) << "logged once";
    EXPECT_EQ(platform::read_shared_file(set_aside_memory_file(h.files.memory)), c.bytes);

    // The new file holds this run's exchange and is read at the next start.
    restart(h);
    exchange(h, kAlice, "还在吗");
    EXPECT_EQ(carried(h.service.requests.back()).size(), 3u);
  }
}

TEST(CycleMemory, TheClearOnThePanelReachesTheNextRequestOfEveryContact) {
  for (const bool remember : {true, false}) {
    SCOPED_TRACE(remember ? "remembering" : "not remembering");
    CycleHarness h{{kAlice, kBob}};
    h.write_settings({{kRememberAcrossRestartsKey, remember}});
    exchange(h, kAlice, "在吗");
    exchange(h, kBob, "你好");
    exchange(h, kAlice, "晚上吃什么");
    ASSERT_EQ(carried(h.service.requests.back()).size(), 3u) << "Alice's earlier exchange went with her request";

    const panel::Notice notice = panel::clear_conversation_memory(h.settings, h.files, h.desktop.protect);
    EXPECT_EQ(notice.icon, panel::NoticeIcon::information);
    exchange(h, kBob, "明天呢");
    exchange(h, kAlice, "火锅？");
    ASSERT_EQ(h.service.requests.size(), 5u);
    EXPECT_EQ(carried(h.service.requests[3]), std::vector<std::string>{"明天呢"});
    EXPECT_EQ(carried(h.service.requests[4]), std::vector<std::string>{"火锅？"});
    EXPECT_EQ(h.count_logged("🧹 [对话记忆] 已按控制中心的要求清除所有好友的对话记忆"), 1u);

    // What was said before the clear does not come back after a restart either.
    restart(h);
    exchange(h, kBob, "后天呢");
    const std::vector<std::string> expected =
        remember ? std::vector<std::string>{"明天呢", h.service.reply, "后天呢"} : std::vector<std::string>{"后天呢"};
    EXPECT_EQ(carried(h.service.requests.back()), expected);
  }
}

TEST(CycleMemory, AClearWhileNoDaemonRanLeavesNothingToLoad) {
  CycleHarness h{{kAlice}};
  h.write_settings({{kRememberAcrossRestartsKey, true}});
  exchange(h, kAlice, "在吗");
  // The file as it was, as if the panel could not remove it: its clear count is the old one.
  const auto kept = platform::read_shared_file(h.files.memory);
  ASSERT_TRUE(kept.has_value());
  panel::clear_conversation_memory(h.settings, h.files, h.desktop.protect);
  EXPECT_FALSE(std::filesystem::exists(h.files.memory));
  ASSERT_TRUE(platform::write_shared_file(h.files.memory, *kept));

  restart(h);
  exchange(h, kAlice, "明天见？");
  EXPECT_EQ(carried(h.service.requests.back()), std::vector<std::string>{"明天见？"});
  EXPECT_EQ(h.count_logged("🧹"), 0u) << "nothing to clear in the new run";
}

}  // namespace
}  // namespace quelora::cycle_testing
