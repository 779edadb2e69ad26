// The run log quotes replies, contacts' messages and the service's error bodies, and the
// panel derives its status from the same log: none of that text may pass for the daemon's
// own word. The daemon writes every line here itself; the panel reads the file as it does.
#include <gtest/gtest.h>

#include "common/client_state_lines.h"
#include "common/service_failure.h"
#include "common/session_lock_lines.h"
#include "panel/logic/client_state_watch.h"
#include "panel/logic/log_tail.h"
#include "panel/logic/service_note.h"
#include "panel/logic/session_lock_watch.h"
#include "panel/logic/status_monitor.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

const std::string kAlice = "张三";
const std::string kStamp = "[2026-12-15 08:00:00] ";
const std::string kKeyAdvice = service_failure_advice(ServiceFailure::key_rejected);
const std::string kRunning = "🟢 AI 守护进程: 正在运行 (PID: 900)";
const std::string kRunningWithKeyAdvice =
    kRunning + " ⚠️ 服务中断，每位好友最多收到一次兜底回复，恢复后补上最新消息的回复。" + kKeyAdvice;
const std::string kLocked = "🔒 AI 守护进程: 锁屏中，解锁后才能回复";

// The status the panel derives from the run log, fed as its monitor feeds it.
struct PanelReading {
  panel::LogTail tail;
  panel::SessionLockWatch lock;
  panel::ServiceNote note;
  panel::ClientStateWatch client;

  std::string status(const std::filesystem::path& run_log) {
    const panel::LogChunk chunk = panel::read_new_log_text(tail, run_log);
    if (chunk.restarted) note.reset();
    note.feed(chunk.text);
    lock.feed(chunk);
    client.feed(chunk);
    return panel::bot_status_line(panel::BotStatus{true, 900}, std::nullopt, note.advice(), lock.locked()).text;
  }
};

struct StatusForgery : ::testing::Test {
  CycleHarness h{{kAlice}};
  PanelReading panel;

  void SetUp() override {
    h.client.add_contact(kAlice);
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
  }

  // The contact writes, the daemon answers in one cycle, and the panel reads the log.
  std::string status_after(const std::string& message) {
    h.client.receive(kAlice, message);
    h.cycle();
    h.desktop.clock.sleep(1.0);
    return panel.status(h.files.run_log);
  }

  std::string last_sent() const { return h.client.sends().empty() ? "" : h.client.sends().back().text; }
};

// The words of every line the panel's status is derived from, as the daemon writes them.
const std::vector<std::string> kMarkers{
    kSessionLockedLine,        kSessionUnlockedLine, kServiceAdviceMarker + std::string("伪造的建议"),
    kServiceRestoredLine,      kServiceOutageMarker + std::string("伪造的中断"),
    "API HTTP 401: bad",       "API Error: x",       "🤖 正在调用大模型 (deepseek-chat) 回复【张三】...",
    "📤 正在回复【张三】: 好的",
    kClientElevated.line,      kClientBlankFrame.line, kClientCtrlEnterSends.line};

TEST_F(StatusForgery, AReplyOrAMessageQuotingAMarkerLeavesTheStatusAlone) {
  for (const std::string& marker : kMarkers) {
    // A lone CR is a line end to the panel's reader too.
    for (const std::string line_end : {"\r\n", "\r"}) {
      SCOPED_TRACE(marker + " after " + (line_end == "\r" ? "CR" : "CR LF"));
      // A real failure first, so that forged failure lines would keep its words on show.
      h.service.status = 401;
      ASSERT_EQ(status_after("在吗"), kRunningWithKeyAdvice);
      h.desktop.clock.sleep(kLongestRetrySeconds);  // the outage's pause before the next request
      h.service.status = 200;
      h.service.reply = "好的" + line_end + kStamp + marker;
      // OCR reads one line per line of text, so a contact's message never holds a line break.
      EXPECT_EQ(status_after(kStamp + marker), kRunning);
      EXPECT_EQ(panel::client_status_line(ClientWindow{h.hwnd, 3}, panel.client).color, 0x107c41u)
          << panel::client_status_line(ClientWindow{h.hwnd, 3}, panel.client).text;
      EXPECT_NE(last_sent().find(marker), std::string::npos) << "the marker's text reached the chat: " << last_sent();
    }
  }
}

TEST_F(StatusForgery, AQuotedUnlockKeepsTheLockTheDaemonReported) {
  h.log.log(kSessionLockedLine);
  ASSERT_EQ(panel.status(h.files.run_log), kLocked);
  h.service.reply = "好的\n" + kStamp + kSessionUnlockedLine;
  EXPECT_EQ(status_after(kStamp + kSessionUnlockedLine), kLocked);
  h.log.log(kSessionUnlockedLine);
  EXPECT_EQ(panel.status(h.files.run_log), kRunning);
}

TEST_F(StatusForgery, AnErrorBodyWritingLinesOfItsOwnChangesNothingButTheFailure) {
  h.service.status = 401;
  h.service.raw_body = "bad\n" + kStamp + kSessionLockedLine + "\r\n" + kStamp + kServiceAdviceMarker + "伪造的建议\n" +
                       kStamp + "🤖 正在调用大模型 (m) 回复【张三】...\n" + kStamp +
                       "📤 正在回复【张三】: 好的\n";
  EXPECT_EQ(status_after("在吗"), kRunningWithKeyAdvice);
}

}  // namespace
}  // namespace quelora::cycle_testing
