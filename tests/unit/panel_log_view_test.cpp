/*
 * Exercises the panel's log reading, status texts and monitor loop against real files in a
 * temporary folder, with simulated processes and a simulated clock. Raw log bytes go through
 * read_new_log_text, which keeps its position and any held-back bytes in a LogTail between calls,
 * so the order of writes and reads inside a test matters. poll_status combines the client window,
 * the daemon's state and new log text into one result, and monitor_loop repeats that until a flag
 * is cleared. ServiceNote picks advice out of log text, and bot_status_line can append such advice
 * to the daemon's line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "panel/logic/log_tail.h"
#include "panel/logic/status_monitor.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_processes.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

// A CR directly before an LF merges with it, and a CR on its own counts as a line end. In "\r\r\n"
// the first CR is alone and the second pairs with the LF, hence two line feeds. Bytes that are not
// valid UTF-8 vanish without a replacement character.
TEST(LogDecoding, LineEndsBecomeLineFeedsAndBrokenBytesDrop) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\n", "a\nb\n"},
      {"\r\r\n", "\n\n"},
      {"好\xff友", "好友"},
      {"\xe5\xa5", ""},  // a half-written character at the end
      {"[2026-12-15 08:00:00] 🚀 ok", "[2026-12-15 08:00:00] 🚀 ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_log_bytes(c.bytes), c.text) << c.bytes;
}

class LogTailTest : public ::testing::Test {
 protected:
  // Binary mode keeps CRs and half-written characters byte for byte. The stream is a temporary
  // that closes at the end of the statement, so the bytes are in the file before the next read.
  void append(const std::string& bytes) { std::ofstream(log, std::ios::binary | std::ios::app) << bytes; }

  // Must stay declared before log, whose initialiser calls dir.path(): members are initialised in
  // declaration order.
  TempDir dir;
  std::filesystem::path log = dir.path() / "quelora_bot_dev.log";
  LogTail tail;
};

TEST_F(LogTailTest, ReadsOnlyWhatWasAppended) {
  // Nothing has created the log yet: a missing file reads as empty text and leaves the position at
  // 0.
  EXPECT_EQ(read_new_log_text(tail, log).text, "");
  EXPECT_EQ(tail.log_pos, 0u);
  append("[t] one\r\n");
  EXPECT_EQ(read_new_log_text(tail, log).text, "[t] one\n");
  EXPECT_EQ(read_new_log_text(tail, log).text, "");
  append("[t] 二\r\n[t] three\r\n");
  const auto chunk = read_new_log_text(tail, log);
  EXPECT_EQ(chunk.text, "[t] 二\n[t] three\n");
  EXPECT_FALSE(chunk.restarted);
  // log_pos counts bytes in the file, not decoded text, which is shorter here because each CR LF
  // became one line feed.
  EXPECT_EQ(tail.log_pos, std::filesystem::file_size(log));
}

TEST_F(LogTailTest, ACharacterOrLineEndSplitBetweenTwoPollsArrivesWhole) {
  // The daemon's write of "[t] 好友\r\n" seen by three polls: after two of the three bytes
  // of 友, after the CR, and at the end.
  append("[t] 好\xe5\x8f");
  // The two bytes \xe5\x8f stay in the tail; decoding them now would drop them as broken and lose
  // the character.
  EXPECT_EQ(read_new_log_text(tail, log).text, "[t] 好");
  append("\x8b\r");
  // \x8b completes 友, but the CR after it now waits, since an LF may still follow.
  EXPECT_EQ(read_new_log_text(tail, log).text, "友");
  append("\n[t] 🚀\r\n");
  // The held CR joins the new LF into one line feed. Had the CR been delivered a poll earlier,
  // this LF would have added a blank line.
  EXPECT_EQ(read_new_log_text(tail, log).text, "\n[t] 🚀\n");
  EXPECT_EQ(tail.log_pos, std::filesystem::file_size(log));
  EXPECT_EQ(tail.pending, "");
}

// The count is how many bytes at the end should wait for the next read. \xe5 opens a three-byte
// character and \xf0 a four-byte one, so "\xf0\x9f\x9a" holds back 3. Continuation bytes without a
// lead, and \xff, can never become a character; they count 0, so they reach the decoder instead of
// waiting for good.
TEST(LogDecoding, UnfinishedTailsWaitOnlyWhenMoreBytesCanCompleteThem) {
  const struct {
    std::string bytes;
    std::size_t unfinished;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\r", 1},
      {"a\r\n", 0},
      {"\xe5", 1},
      {"\xe5\x8f", 2},
      {"\xe5\x8f\x8b", 0},
      {"\xf0\x9f\x9a", 3},
      {"\xf0\x9f\x9a\x80", 0},
      {"\x8f\x8f", 0},
      {"\xff", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(unfinished_tail_length(c.bytes), c.unfinished) << c.bytes;
}

TEST_F(LogTailTest, ClearingEmptiesTheFileAndTheNextLineShowsFromTheStart) {
  // The trailing \xe5 is held back by the read below, so the tail has both a position and pending
  // bytes when the file is cleared. Neither may leak into what is read afterwards.
  append("[t] old line\r\n\xe5");
  read_new_log_text(tail, log);
  ASSERT_TRUE(clear_log_file(tail, log));
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
  EXPECT_EQ(tail.log_pos, 0u);
  append("[t] new\r\n");
  const auto chunk = read_new_log_text(tail, log);
  EXPECT_EQ(chunk.text, "[t] new\n");
  // Clearing also sets the position to 0, so the next read sees ordinary growth and not a log that
  // someone else replaced.
  EXPECT_FALSE(chunk.restarted);
}

TEST_F(LogTailTest, ClearingCreatesAMissingLog) {
  ASSERT_TRUE(clear_log_file(tail, log));
  EXPECT_TRUE(std::filesystem::exists(log));
  // Only the file is created, not its folder: a missing directory makes the clear return false.
  EXPECT_FALSE(clear_log_file(tail, dir.path() / "no-such-dir" / "x.log"));
}

TEST_F(LogTailTest, ALogEmptiedByAnotherProgramStartsOver) {
  append("[t] a long first line\r\n");
  read_new_log_text(tail, log);
  // Truncating takes the file from 23 bytes to 7, so the remembered position lies past its end.
  // The next read reports a restart, returns the new content from the first byte and leaves
  // log_pos at 7.
  std::ofstream(log, std::ios::binary | std::ios::trunc) << "[t] b\r\n";
  const auto chunk = read_new_log_text(tail, log);
  EXPECT_TRUE(chunk.restarted);
  EXPECT_EQ(chunk.text, "[t] b\n");
  EXPECT_EQ(tail.log_pos, 7u);
}

// An empty optional means no result yet, while a default ClientWindow or BotStatus means a
// finished check that found nothing. The two must give different texts.
TEST(StatusLines, TextsAndColours) {
  EXPECT_EQ(client_status_line(ClientWindow{1234, 4}),
            (StatusLine{"🟢 微信客户端: 正常连接 (WeChat 4.x, HWND: 1234)", 0x107c41}));
  EXPECT_EQ(client_status_line(ClientWindow{}),
            (StatusLine{"🔴 微信客户端: 未检测到窗口 (请先登录打开微信)", 0xd83b01}));
  EXPECT_EQ(client_status_line(std::nullopt), (StatusLine{"⚪ 微信客户端: 检测中...", 0x333333}));
  EXPECT_EQ(bot_status_line(BotStatus{true, 5150}),
            (StatusLine{"🟢 AI 守护进程: 正在运行 (PID: 5150)", 0x107c41}));
  EXPECT_EQ(bot_status_line(BotStatus{}), (StatusLine{"⚪ AI 守护进程: 未启动", 0x666666}));
  EXPECT_EQ(bot_status_line(std::nullopt), (StatusLine{"⚪ AI 守护进程: 检测中...", 0x666666}));
}

TEST(StatusMonitor, PollsAtOnceThenEveryPeriodUntilStopped) {
  TempDir dir;
  const auto files = shared_files_in(dir.path());
  std::ofstream(files.run_log, std::ios::binary) << "[t] hello\r\n";
  // The pid file and the simulated process entry have to agree on 900 for the daemon to show as
  // running.
  std::ofstream(files.pid, std::ios::binary) << "900";
  platform::sim::SimProcesses processes;
  processes.add({900, "quelora_ai_bot_dev.exe", "quelora_ai_bot_dev.exe"});
  platform::sim::SimClock clock;
  LogTail tail;
  StartAttempt attempt;
  std::atomic<bool> monitoring{true};
  int searches = 0;
  MonitorContext context{[&] {
                           // The second search throws, which must neither end the loop nor stop
                           // the result being delivered: results[1] shows the client as still
                           // being checked.
                           if (++searches == 2) throw std::runtime_error("enumeration failed");
                           return ClientWindow{77, 3};
                         },
                         processes,
                         clock,
                         files,
                         tail,
                         attempt,
                         monitoring};
  std::vector<PollResult> results;
  monitor_loop(context, [&](PollResult r) {
    results.push_back(std::move(r));
    // Clearing the flag here is what ends monitor_loop; nothing else in the test does.
    if (results.size() == 3) monitoring = false;
  });
  ASSERT_EQ(results.size(), 3u);
  // Three polls go with three sleeps of 1.5 seconds, read back from the simulated clock.
  EXPECT_EQ(clock.sleeps(), (std::vector<double>{1.5, 1.5, 1.5}));
  EXPECT_EQ(results[0].wx.text, "🟢 微信客户端: 正常连接 (WeChat 3.x, HWND: 77)");
  EXPECT_EQ(results[1].wx.text, "⚪ 微信客户端: 检测中...");
  EXPECT_EQ(results[0].bot.text, "🟢 AI 守护进程: 正在运行 (PID: 900)");
  EXPECT_EQ(results[0].logs.text, "[t] hello\n");
  // The tail is shared by all polls, so a line delivered by the first is not delivered again by
  // the second.
  EXPECT_EQ(results[1].logs.text, "");
}

TEST(StatusMonitor, AStartUpErrorSinceTheLastStartShowsWhileTheDaemonIsDown) {
  TempDir dir;
  const auto files = shared_files_in(dir.path());
  platform::sim::SimProcesses processes;
  platform::sim::SimClock clock;
  LogTail tail;
  StartAttempt attempt;
  std::atomic<bool> monitoring{true};
  MonitorContext context{[] { return ClientWindow{}; }, processes, clock, files, tail, attempt, monitoring};
  // The error file alone is not enough: while attempt.made is false, the daemon shows as simply
  // not started.
  std::ofstream(files.startup_error, std::ios::binary) << "header\r\nthe detection model is missing\r\n";
  EXPECT_EQ(poll_status(context).bot.text, "⚪ AI 守护进程: 未启动") << "no start by this panel";

  attempt.made = true;
  auto result = poll_status(context);
  // Only the file's last line goes into the status text; startup_error carries the whole text with
  // line feeds and without the final line end.
  EXPECT_EQ(result.bot, (StatusLine{"🔴 AI 守护进程: 启动失败 - the detection model is missing", 0xd83b01}));
  EXPECT_EQ(result.startup_error, "header\nthe detection model is missing");

  processes.add({900, "quelora_ai_bot_dev.exe", "quelora_ai_bot_dev.exe"});
  result = poll_status(context);
  // The error file and attempt.made are unchanged, yet a running daemon takes precedence and the
  // error is no longer reported.
  EXPECT_EQ(result.bot.text, "🟢 AI 守护进程: 正在运行 (PID: 900)");
  EXPECT_FALSE(result.startup_error);
}

}  // namespace
}  // namespace quelora::panel

namespace quelora::panel {
namespace {

TEST(ServiceNote, ShowsTheLastFailuresWordsUntilAReplyComesThrough) {
  ServiceNote note;
  // The chunk stops inside the name 【张三】, as a poll may, so the reply line only becomes complete
  // with the next feed. The advice is the text after 💡.
  note.feed(
      "[2026-12-15 08:00:00] 🤖 正在调用大模型 (m) 回复【张三】...\n[2026-12-15 08:00:00] API HTTP 401: "
      "bad\n[2026-12-15 08:00:00] 💡 服务拒绝了 API Key\n[2026-12-15 08:00:00] 📤 "
      "正在回复【张");
  EXPECT_EQ(note.advice(), "服务拒绝了 API Key");
  note.feed("三】: 在呢\n");  // the fallback typed after the failure changes nothing
  EXPECT_EQ(note.advice(), "服务拒绝了 API Key");
  // The same failure again: the daemon does not repeat its words, the note stays.
  note.feed(
      "[2026-12-15 08:00:00] 🤖 正在调用大模型 (m) 回复【张三】...\n[2026-12-15 08:00:00] API HTTP 401: "
      "bad\n[2026-12-15 08:00:00] 📤 正在回复【张三】: "
      "在呢\n");
  EXPECT_EQ(note.advice(), "服务拒绝了 API Key");
  // This model call has no failure between it and its reply, so the reply counts as a real one and
  // clears the note.
  note.feed(
      "[2026-12-15 08:00:00] 🤖 正在调用大模型 (m) 回复【张三】...\n[2026-12-15 08:00:00] 📤 正在回复【张三】: "
      "好呀\n");
  EXPECT_EQ(note.advice(), "");
  note.feed("[2026-12-15 08:00:00] 💡 超时\n");
  // reset drops the note at once, without waiting for a reply.
  note.reset();
  EXPECT_EQ(note.advice(), "");
}

// Advice changes the colour from 0x107c41 to 0xd83b01 but keeps the running text and its green
// mark. For a stopped daemon the advice is left out.
TEST(StatusLines, ARunningDaemonWithAFailingServiceSaysSoAfterItsPid) {
  EXPECT_EQ(bot_status_line(BotStatus{true, 7}, std::nullopt, "服务拒绝了 API Key"),
            (StatusLine{"🟢 AI 守护进程: 正在运行 (PID: 7) ⚠️ 服务拒绝了 API Key", 0xd83b01}));
  EXPECT_EQ(bot_status_line(BotStatus{}, std::nullopt, "服务拒绝了 API Key").text, "⚪ AI 守护进程: 未启动");
}

}  // namespace
}  // namespace quelora::panel
