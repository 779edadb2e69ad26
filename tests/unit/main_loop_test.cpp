/*
 * Drives the daemon's main loop one iteration at a time against a simulated desktop and clock,
 * then checks the run log and pid file it writes. The fixture wires the simulated platform, a real
 * RunLog and a temporary folder into one DaemonContext. Each test sets up settings and windows,
 * passes its own lambda as the scan cycle, and judges an iteration by the pause it returns, the
 * calls the lambda saw and the log entries left on disk. State in the context and log carries over
 * between iterations of a test, which is what the "logged once" checks rely on.
 */
#include "daemon/core/main_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "daemon/core/daemon_settings.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/offline_doubles.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

using platform::sim::SimChatClient;
using platform::sim::SimDesktop;

// Binary mode keeps CR LF as two bytes on Windows too, so callers can check exact line ends. A
// file that cannot be opened reads as an empty string.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The messages of a run log, without timestamps and line ends.
std::vector<std::string> log_messages(const std::filesystem::path& file) {
  const std::string text = read_all(file);
  std::vector<std::string> messages;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    // 22 is the 21-character timestamp plus a space: in "[2026-12-15 00:00:00] one" the line end
    // is at 25, so 3 characters are kept. A shorter line or an unfinished last one ends the parse,
    // so this suits only messages without line breaks of their own.
    if (end == std::string::npos || end < at + 22) break;
    messages.push_back(text.substr(at + 22, end - at - 22));
    at = end + 2;
  }
  return messages;
}

// Members are initialised in declaration order: os needs desktop and http, log needs dir and the
// clock, and ctx needs all of them. Keep that order when adding one.
class MainLoopTest : public ::testing::Test {
 protected:
  TempDir dir;
  SimDesktop desktop;
  NoHttp http;
  NoOcr ocr;
  platform::Platform os = desktop.platform(http);
  RunLog log{dir.path() / "quelora_bot_dev.log", desktop.clock};
  DaemonContext ctx{os, ocr, log, shared_files_in(dir.path()), {}};

  // The temporary stream closes at the end of the statement, so the next iteration sees the whole
  // text. Earlier settings are replaced.
  void write_settings(const std::string& text) { std::ofstream(ctx.files.settings, std::ios::binary) << text; }
};

TEST_F(MainLoopTest, WithoutAClientOnlyTheSettingsAreReadAndThePauseTaken) {
  int cycles = 0;
  const ScanCycle count = [&](DaemonContext&, platform::WindowHandle) { ++cycles; };
  EXPECT_EQ(run_main_loop_iteration(ctx, count), 2.0) << "no settings file: 2.0 s";
  EXPECT_EQ(run_main_loop_iteration(ctx, count), 2.0);
  write_settings(R"({"check_interval_seconds": 1.0})");
  EXPECT_EQ(run_main_loop_iteration(ctx, count), 1.0);
  EXPECT_EQ(cycles, 0);
  const auto lines = log_messages(ctx.files.run_log);
  // Using lines.back() as the second expected entry pins the count to two and the first text; the
  // warning's own wording is checked by its start below.
  EXPECT_EQ(lines, (std::vector<std::string>{kClientWindowMissingLine, lines.back()}))
      << "the missing client and the missing key, once each";
  EXPECT_EQ(lines.back().rfind("⚠️ 未设置 API Key", 0), 0u) << lines.back();
}

// The key is set so that its warning adds no entry. Five iterations leave four entries: the first,
// third and fifth change the window's state, the second and fourth repeat it and stay silent.
TEST_F(MainLoopTest, TheClientWindowIsLoggedOnceEachTimeItIsFoundOrLost) {
  write_settings(R"({"api_key": "sk"})");
  const ScanCycle idle = [](DaemonContext&, platform::WindowHandle) {};
  run_main_loop_iteration(ctx, idle);
  run_main_loop_iteration(ctx, idle);
  SimChatClient client;
  const auto handle = desktop.add_chat_client(client, 4, {0, 0, 1100, 750});
  run_main_loop_iteration(ctx, idle);
  run_main_loop_iteration(ctx, idle);
  desktop.remove_window(handle);
  run_main_loop_iteration(ctx, idle);
  EXPECT_EQ(log_messages(ctx.files.run_log),
            (std::vector<std::string>{kClientWindowMissingLine,
                                      "🖱️ [点击坐标] 微信每显示器 DPI 感知，客户区距窗口左上角 (0, 0)，截图坐标即点击坐标",
                                      kClientWindowFoundLine, kClientWindowMissingLine}))
      << "found once, with how clicks reach it";
}

TEST_F(MainLoopTest, AHugePauseIsCutToAnHourAndSaidOnce) {
  write_settings(R"({"check_interval_seconds": 1e300, "api_key": "sk"})");
  EXPECT_EQ(run_main_loop_iteration(ctx, [](DaemonContext&, platform::WindowHandle) {}), kMaxPauseSeconds);
  // Compared with a literal, where the call above uses the constant, so a changed limit fails
  // here.
  EXPECT_EQ(run_main_loop_iteration(ctx, [](DaemonContext&, platform::WindowHandle) {}), 3600.0);
  const auto lines = log_messages(ctx.files.run_log);
  ASSERT_EQ(lines.size(), 2u) << "the missing client and one warning";
  EXPECT_NE(lines.back().find("check_interval_seconds"), std::string::npos) << lines.back();
}

// No settings file is written, so this also shows that a cycle runs without an API key.
TEST_F(MainLoopTest, RunsOneCycleOnTheClientsWindow) {
  SimChatClient client;
  const auto handle = desktop.add_chat_client(client, 3, {0, 0, 1100, 750});
  std::vector<platform::WindowHandle> seen;
  run_main_loop_iteration(ctx, [&](DaemonContext&, platform::WindowHandle w) { seen.push_back(w); });
  EXPECT_EQ(seen, std::vector<platform::WindowHandle>{handle});
}

TEST_F(MainLoopTest, AFailingCycleCostsTheFailurePause) {
  SimChatClient client;
  desktop.add_chat_client(client, 4, {0, 0, 1100, 750});
  // Differs from the expected 2.0, so the result cannot be the configured pause. The exception
  // must also stay inside the iteration.
  write_settings(R"({"check_interval_seconds": 5})");
  const ScanCycle failing = [](DaemonContext&, platform::WindowHandle) { throw std::runtime_error("boom"); };
  EXPECT_EQ(run_main_loop_iteration(ctx, failing), 2.0);
}

// Hears of the loop's pauses, with the clock's time.
class PauseRecorder final : public OcrEngine {
 public:
  std::vector<OcrLine> recognize(const Image&, double) override { return {}; }
  void on_pause(double now) override { pauses.push_back(now); }
  std::vector<double> pauses;
};

// The engine gives back idle memory only when told of pauses: with no client window and after
// a failing cycle, too.
TEST_F(MainLoopTest, TheEngineHearsOfEveryPauseWithOrWithoutAClient) {
  PauseRecorder engine;
  DaemonContext told{os, engine, log, ctx.files, {}};
  const double start = desktop.clock.steady();
  run_main_loop_iteration(told, [](DaemonContext&, platform::WindowHandle) {});
  SimChatClient client;
  desktop.add_chat_client(client, 3, {0, 0, 1100, 750});
  // An iteration returns its pause without sleeping, so this is the only step that moves the
  // clock, and the second pause is heard at exactly start + 5.
  desktop.clock.sleep(5.0);
  run_main_loop_iteration(told, [](DaemonContext&, platform::WindowHandle) { throw std::runtime_error("boom"); });
  EXPECT_EQ(engine.pauses, (std::vector<double>{start, start + 5.0}));
}

TEST(RunLogFormat, LineBreaksBecomeCrLfAndALeadingBreakLeavesTheTimestampAlone) {
  EXPECT_EQ(format_log_entry("[2026-12-15 08:00:00]", "hello"), "[2026-12-15 08:00:00] hello\r\n");
  EXPECT_EQ(format_log_entry("[T]", "\n📩 新消息"), "[T] \r\n📩 新消息\r\n");
  EXPECT_EQ(format_log_entry("[T]", "a\r\nb"), "[T] a\r\nb\r\n") << "existing CR LF is kept as it is";
}

TEST_F(MainLoopTest, RunLogAppendsStartsAfreshWhenEmptiedAndSurvivesAnUnwritableFile) {
  log.log("one");
  log.log("two");
  const std::string text = read_all(ctx.files.run_log);
  // Both messages have three letters and the timestamp has a fixed width, so each entry is 21 + 1
  // + 3 + 2 = 27 bytes and the file 54, whatever time is shown.
  EXPECT_EQ(text.size(), 2 * std::string("[2026-12-15 00:00:00] one\r\n").size());
  EXPECT_NE(text.find(" one\r\n"), std::string::npos);
  std::ofstream(ctx.files.run_log, std::ios::trunc).close();
  log.log("three");
  // Everything after the 21-character timestamp must be this one entry: a write at the old offset
  // of 54 would leave a gap in front of it.
  EXPECT_EQ(read_all(ctx.files.run_log).substr(21), " three\r\n");
  std::filesystem::remove(ctx.files.run_log);
  std::filesystem::create_directory(ctx.files.run_log);  // a path that cannot be opened as a file
  log.log("lost");                                       // must not throw
  std::filesystem::remove(ctx.files.run_log);
}

TEST(RunLogFormat, TimestampHasTheFixedShape) {
  const std::string stamp = format_log_timestamp(platform::sim::SimClock::start_time);
  // log_messages relies on this width when it cuts off the timestamp and the space after it.
  ASSERT_EQ(stamp.size(), 21u);
  EXPECT_EQ(stamp.front(), '[');
  EXPECT_EQ(stamp[5], '-');
  EXPECT_EQ(stamp[11], ' ');
  EXPECT_EQ(stamp[14], ':');
  EXPECT_EQ(stamp.back(), ']');
}

TEST_F(MainLoopTest, PidFileHoldsOnlyTheDigits) {
  write_pid_file(ctx.files.pid, 4242);
  EXPECT_EQ(read_all(ctx.files.pid), "4242");
  // Shorter than the first id on purpose: overwriting without truncating would leave "7742".
  write_pid_file(ctx.files.pid, 77);
  EXPECT_EQ(read_all(ctx.files.pid), "77") << "a later daemon replaces the content";
}

}  // namespace
}  // namespace quelora
