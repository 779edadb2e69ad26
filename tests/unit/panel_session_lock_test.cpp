// The panel's status learns from the run log that the daemon waits for an unlocked session.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "common/session_lock_lines.h"
#include "panel/logic/session_lock_watch.h"
#include "panel/logic/status_monitor.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_processes.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

std::string entry(const std::string& message) { return "[2026-12-15 08:00:00] " + message + "\n"; }

TEST(SessionLockWatch, TheLaterOfTheTwoLinesTells) {
  const std::string locked = entry(kSessionLockedLine);
  const std::string unlocked = entry(kSessionUnlockedLine);
  const std::string other = entry("📤 正在回复【张三】: 好的");
  const std::string quoted = entry(std::string("📤 正在回复【张三】: ") + kSessionLockedLine);
  // Someone else's text, longer than any line of the daemon's, ending in what looks like a line.
  const std::string overlong = std::string(9000, 'x') + locked;
  struct Case {
    std::vector<std::string> pieces;
    bool locked;
  };
  const std::vector<Case> cases{
      {{other}, false},
      {{locked}, true},
      {{locked, other}, true},
      {{locked + other + unlocked}, false},
      {{unlocked + locked}, true},
      {{locked, unlocked}, false},
      // A line cut between two reads counts once it is complete.
      {{locked.substr(0, 30)}, false},
      {{locked.substr(0, 30), locked.substr(30)}, true},
      // Only the whole message after the stamp counts: not a quote of it, not a line without a stamp.
      {{quoted}, false},
      {{std::string(kSessionLockedLine) + "\n"}, false},
      {{" " + locked}, false},
      {{overlong}, false},
      {{overlong.substr(0, 5000), overlong.substr(5000)}, false},
      {{overlong, locked}, true},
  };
  for (const Case& c : cases) {
    SessionLockWatch watch;
    for (const std::string& piece : c.pieces) watch.feed({piece, false});
    EXPECT_EQ(watch.locked(), c.locked) << ::testing::PrintToString(c.pieces);
  }
}

TEST(SessionLockWatch, StatusSaysRepliesWaitForUnlockWhileTheDaemonRuns) {
  TempDir dir;
  const auto files = shared_files_in(dir.path());
  std::ofstream(files.run_log, std::ios::binary) << "[2026-12-15 08:00:00] " << kSessionLockedLine << "\r\n";
  std::ofstream(files.pid, std::ios::binary) << "900";
  platform::sim::SimProcesses processes;
  processes.add({900, "quelora_ai_bot_dev.exe", "quelora_ai_bot_dev.exe"});
  platform::sim::SimClock clock;
  LogTail tail;
  StartAttempt attempt;
  std::atomic<bool> monitoring{true};
  MonitorContext context{[] { return ClientWindow{77, 3}; }, processes, clock, files, tail, attempt, monitoring};

  EXPECT_EQ(poll_status(context).bot, (StatusLine{"🔒 AI 守护进程: 锁屏中，解锁后才能回复", 0xb35900}));
  EXPECT_EQ(poll_status(context).bot.text, "🔒 AI 守护进程: 锁屏中，解锁后才能回复") << "no new text: still locked";

  std::ofstream(files.run_log, std::ios::binary | std::ios::app)
      << "[2026-12-15 08:10:00] " << kSessionUnlockedLine << "\r\n";
  EXPECT_EQ(poll_status(context).bot.text, "🟢 AI 守护进程: 正在运行 (PID: 900)");

  // A daemon that stopped while locked leaves no lock behind for the next one.
  std::ofstream(files.run_log, std::ios::binary | std::ios::app)
      << "[2026-12-15 08:20:00] " << kSessionLockedLine << "\r\n";
  EXPECT_EQ(poll_status(context).bot.text, "🔒 AI 守护进程: 锁屏中，解锁后才能回复");
  processes.terminate(900);
  EXPECT_EQ(poll_status(context).bot.text,
            std::string("🔴 AI 守护进程: 意外退出 (退出码 1)，最后一行日志: ") + kSessionLockedLine);
  processes.add({901, "quelora_ai_bot_dev.exe", "quelora_ai_bot_dev.exe"});
  std::ofstream(files.pid, std::ios::binary) << "901";
  EXPECT_EQ(poll_status(context).bot.text, "🟢 AI 守护进程: 正在运行 (PID: 901)");
}

}  // namespace
}  // namespace quelora::panel
