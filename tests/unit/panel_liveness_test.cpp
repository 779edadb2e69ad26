// The panel tells a daemon the owner stopped from one that ended on its own, and restarts
// the latter when asked: 5 s, then twice as long each time up to 5 minutes, at most 5 a day.
#include <gtest/gtest.h>

#include <fstream>

#include "panel/logic/restart_backoff.h"
#include "panel/logic/status_monitor.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_shell.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

constexpr std::uint32_t kGrey = 0x666666;
constexpr std::uint32_t kRed = 0xd83b01;
constexpr std::uint32_t kAmber = 0xb35900;
constexpr std::uint32_t kGreen = 0x107c41;

TEST(RestartBackoff, DelaysDoubleToFiveMinutesAndFiveRestartsADayAtMost) {
  // What happens, in order, on the simulated clock: time passes, then the daemon ends after a
  // run and the restart planned for it is made, or the owner starts it himself.
  struct Step {
    std::optional<double> wait;   // seconds before the step; nullopt: until a day after the first restart
    double ran;                   // how long the ended daemon ran; < 0: the owner's own start
    std::optional<double> delay;  // the restart's delay the end gets; nullopt: none, the day's five are used
  };
  const Step steps[] = {
      {0, 1, 5},  // the first end waits 5 s, every further end in a row twice as long
      {1000, 10, 10},
      {1000, 10, 20},
      {1000, 10, 40},
      {1000, 10, 80},  // the fifth restart within 24 hours
      {1000, 10, std::nullopt},
      {3600, 10, std::nullopt},
      {std::nullopt, 10, 300},          // the first restart is a day old: one more, at the longest delay
      {0, 10, std::nullopt},            // the other four are younger
      {kRestartWindowSeconds, 700, 5},  // a steady run of 10 minutes starts the delays over
      {60, 10, 10},
      {60, -1, std::nullopt},  // the owner's start starts them over too
      {60, 10, 5},
  };
  platform::sim::SimClock clock;
  RestartBackoff backoff;
  const double first_restart_at = clock.steady() + kFirstRestartDelaySeconds;
  int row = 0;
  for (const Step& step : steps) {
    ++row;
    clock.sleep(step.wait.value_or(first_restart_at + kRestartWindowSeconds - clock.steady()));
    if (step.ran < 0) {
      backoff.start_over();
      continue;
    }
    const auto planned = backoff.plan(clock.steady(), step.ran);
    EXPECT_EQ(planned ? std::optional(*planned - clock.steady()) : std::nullopt, step.delay) << "row " << row;
    if (!planned) continue;
    clock.sleep(*planned - clock.steady());
    backoff.record_restart(clock.steady());
    EXPECT_LE(backoff.restarts_within_day(clock.steady()), kMostRestartsPerDay) << "row " << row;
  }
}

TEST(DaemonStatusLine, TellsTheOwnersStopFromAnUnexpectedEnd) {
  const DaemonEnd crash{false, 0xC0000005u, "🟢 [微信窗口] 已找到微信主窗口"};
  const DaemonEnd killed{false, 1u, ""};
  const DaemonEnd unknown{false, std::nullopt, ""};
  const DaemonEnd stopped{true, 1u, "tick"};
  struct Case {
    BotStatus bot;
    std::optional<std::string> startup_error;
    LivenessView liveness;
    StatusLine line;
  };
  const std::string ended = "🔴 AI 守护进程: 意外退出 ";
  const Case cases[] = {
      {{}, {}, {}, {"⚪ AI 守护进程: 未启动", kGrey}},
      {{}, {}, {stopped}, {"⚪ AI 守护进程: 已停止（由您停止）", kGrey}},
      {{},
       {},
       {crash},
       {ended + "(退出码 0xC0000005)，最后一行日志: 🟢 [微信窗口] 已找到微信主窗口", kRed}},
      {{}, {}, {killed}, {ended + "(退出码 1)", kRed}},
      {{}, {}, {unknown}, {ended + "(退出码未知)", kRed}},
      {{}, {}, {killed, 4.2, 2}, {ended + "(退出码 1)，5 秒后自动重启（24 小时内第 2 次）", kAmber}},
      {{}, {}, {killed, 0.0, 3}, {ended + "(退出码 1)，正在自动重启（24 小时内第 3 次）", kAmber}},
      {{},
       {},
       {crash, {}, 0, true},
       {ended + "(退出码 0xC0000005)，24 小时内已自动重启 5 次，不再自动重启，最后一行日志: "
                "🟢 "
                "[微信窗口] "
                "已找到微信主窗口",
        kRed}},
      // A start that failed says why, whatever ended before it.
      {{}, "header\nthe model is missing", {killed}, {"🔴 AI 守护进程: 启动失败 - the model is missing", kRed}},
      {{true, 7}, {}, {}, {"🟢 AI 守护进程: 正在运行 (PID: 7)", kGreen}},
      {{true, 7},
       {},
       {{}, {}, 0, false, 2},
       {"🟢 AI 守护进程: 正在运行 (PID: 7) 🔁 意外退出后已自动重启（24 小时内第 2 次）",
        kGreen}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bot_status_line(c.bot, c.startup_error, "", false, "", c.liveness), c.line) << c.line.text;
  }
}

// The status monitor against a simulated process table, shell and clock.
class LivenessMonitorTest : public ::testing::Test {
 protected:
  LivenessMonitorTest() {
    shell.on_launch([this](const platform::sim::SimLaunch& launch) {
      launched_at.push_back(clock.steady());
      if (daemons_start) add_daemon(next_pid++, launch.arguments);
    });
    context.restart_wanted = [this] { return restart_wanted; };
    context.launch_restart = [this](int number) { start_bot_unattended(control, number); };
  }

  void add_daemon(std::uint32_t pid, const std::string& arguments = "") {
    processes.add({pid, "quelora_ai_bot_dev.exe", (dir.path() / "quelora_ai_bot_dev.exe").string() + " " + arguments});
  }
  void log_line(const std::string& message) {
    std::ofstream(files.run_log, std::ios::binary | std::ios::app) << "[2026-12-15 08:00:00] " << message << "\r\n";
  }
  std::string poll() { return poll_status(context).bot.text; }
  // Polls every 1.5 s, as the monitor does, for this long.
  void poll_for(double seconds) {
    for (double waited = 0; waited < seconds; waited += kMonitorPeriodSeconds) {
      clock.sleep(kMonitorPeriodSeconds);
      poll();
    }
  }

  TempDir dir;
  SharedFiles files = shared_files_in(dir.path());
  platform::sim::SimProcesses processes;
  platform::sim::SimShell shell;
  platform::sim::SimClock clock;
  LogTail tail;
  StartAttempt attempt;
  std::atomic<bool> monitoring{true};
  DaemonControl control{processes, shell, clock, files, attempt};
  MonitorContext context{[] { return ClientWindow{}; }, processes, clock, files, tail, attempt, monitoring};
  bool restart_wanted = true;
  bool daemons_start = true;
  std::uint32_t next_pid = 901;
  std::vector<double> launched_at;
};

TEST_F(LivenessMonitorTest, TheOwnersStopIsNotAnUnexpectedEndAndIsNotRestarted) {
  add_daemon(900);
  EXPECT_EQ(poll(), "🟢 AI 守护进程: 正在运行 (PID: 900)");
  stop_bot(control);
  EXPECT_EQ(poll(), "⚪ AI 守护进程: 已停止（由您停止）");
  poll_for(600);
  EXPECT_TRUE(shell.launches().empty());

  // The owner's restart replaces the daemon: the one it ended is not reported at all.
  EXPECT_EQ(start_bot(control, [] { return Settings::object(); }).title, "启动成功");
  EXPECT_EQ(poll(), "🟢 AI 守护进程: 正在运行 (PID: 901)");
  start_bot(control, [] { return Settings::object(); });
  EXPECT_EQ(poll(), "🟢 AI 守护进程: 正在运行 (PID: 902)");
}

TEST_F(LivenessMonitorTest, AnUnexpectedEndShowsItsExitCodeAndLastLineAndIsRestartedWithItsNumber) {
  add_daemon(900);
  log_line("tick 41");
  poll();
  log_line("tick 42");
  processes.end(900, 0xC0000005u);
  EXPECT_EQ(poll(),
            "🔴 AI 守护进程: 意外退出 (退出码 0xC0000005)，5 秒后自动重启（24 小时内第 1 次），最后一行日志: tick 42");
  clock.sleep(kMonitorPeriodSeconds);
  EXPECT_EQ(poll(),
            "🔴 AI 守护进程: 意外退出 (退出码 0xC0000005)，4 秒后自动重启（24 小时内第 1 次），最后一行日志: tick 42");
  poll_for(4.5);
  ASSERT_EQ(shell.launches().size(), 1u);
  EXPECT_EQ(shell.launches()[0].arguments, "--restart 1");
  EXPECT_EQ(shell.launches()[0].path, (dir.path() / "quelora_ai_bot_dev.exe").string());
  EXPECT_EQ(
      poll(),
      "🟢 AI 守护进程: 正在运行 (PID: 901) 🔁 意外退出后已自动重启（24 小时内第 1 次）");

  // The owner switches the restarts off: the next end stays an end.
  restart_wanted = false;
  processes.end(901, 3);
  EXPECT_EQ(poll(), "🔴 AI 守护进程: 意外退出 (退出码 3)，最后一行日志: tick 42");
  poll_for(600);
  EXPECT_EQ(shell.launches().size(), 1u);
}

TEST_F(LivenessMonitorTest, ADaemonThatKeepsEndingIsRestartedFiveTimesADayWithGrowingDelays) {
  add_daemon(900);
  poll();
  std::vector<double> ended_at;
  for (std::uint32_t pid = 900; pid < 906; ++pid) {
    ended_at.push_back(clock.steady());
    processes.end(pid, 1);
    poll_for(400);
  }
  ASSERT_EQ(shell.launches().size(), 5u);
  const double delays[] = {5, 10, 20, 40, 80};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(shell.launches()[i].arguments, "--restart " + std::to_string(i + 1));
    // The end is found by the next poll and the restart made by the first poll once it is
    // due; polls come every 1.5 s.
    EXPECT_GE(launched_at[i] - ended_at[i], delays[i]) << "restart " << i + 1;
    EXPECT_LE(launched_at[i] - ended_at[i], delays[i] + 2 * kMonitorPeriodSeconds) << "restart " << i + 1;
  }
  EXPECT_EQ(poll(), "🔴 AI 守护进程: 意外退出 (退出码 1)，24 小时内已自动重启 5 次，不再自动重启");
}

TEST_F(LivenessMonitorTest, ADaemonTheOwnerStartedThatEndedBeforeTheFirstLookIsAnUnexpectedEnd) {
  daemons_start = false;  // it ends before the panel's first look
  EXPECT_EQ(start_bot(control, [] { return Settings::object(); }).title, "启动成功");
  poll_for(4.5);  // the start is noticed by the first poll and given 3 s more to show
  EXPECT_EQ(poll(), "🔴 AI 守护进程: 意外退出 (退出码未知)，5 秒后自动重启（24 小时内第 1 次）");
  daemons_start = true;
  poll_for(6);
  EXPECT_EQ(
      poll(),
      "🟢 AI 守护进程: 正在运行 (PID: 901) 🔁 意外退出后已自动重启（24 小时内第 1 次）");

  // The owner's stop after a start leaves nothing expected.
  stop_bot(control);
  EXPECT_EQ(poll(), "⚪ AI 守护进程: 已停止（由您停止）");
}

TEST_F(LivenessMonitorTest, ARestartThatNeverRunsCountsAsAnotherEndAndAStartUpErrorEndsTheRestarts) {
  add_daemon(900);
  poll();
  daemons_start = false;
  processes.end(900, 1);
  poll_for(7.5);  // found at 1.5 s, restarted at 6.5 s or just after
  ASSERT_EQ(shell.launches().size(), 1u);
  poll_for(1.5);
  EXPECT_EQ(poll(), "🔴 AI 守护进程: 意外退出 (退出码未知)，10 秒后自动重启（24 小时内第 2 次）");

  // The restart left its start-up error: starting it again would only fail again.
  std::ofstream(files.startup_error, std::ios::binary) << "header\r\nonnxruntime.dll is missing\r\n";
  poll_for(600);
  EXPECT_EQ(shell.launches().size(), 1u);
  EXPECT_EQ(poll(), "🔴 AI 守护进程: 启动失败 - onnxruntime.dll is missing");
}

}  // namespace
}  // namespace quelora::panel
