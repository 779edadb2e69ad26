/*
 * Tests how the panel recognises, finds, stops and starts the reply daemon. Finding tries the PID
 * file first and falls back to a scan of the process table; starting stops what was found, saves
 * the settings, launches the executable and then looks for a start-up error. Simulated processes,
 * shell and clock record each effect, so the tests can check order and waits without real
 * processes. The fixture's temporary folder holds the executables, PID file and error file that
 * the logic looks for.
 */
#include "panel/logic/daemon_control.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_shell.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

using platform::ProcessInfo;

// The executable name and the command line are both examined, without regard to case. An exclusion
// in either one outweighs a daemon fragment in the other, which keeps the panel from taking itself
// for the daemon and ending itself.
TEST(DaemonRecognition, PanelProcessesAreExcludedBeforeDaemonFragmentsMatch) {
  const struct {
    ProcessInfo process;
    bool daemon;
  } cases[] = {
      {{1, "quelora_ai_bot_dev.exe", "C:\\q\\quelora_ai_bot_dev.exe"}, true},
      {{1, "QUELORA_AI_BOT_DEV.EXE", "C:\\Q\\QUELORA_AI_BOT_DEV.EXE"}, true},
      {{1, "python.exe", "python C:\\q\\quelora_ai_bot_dev.py"}, true},
      {{1, "pythonw.exe", "pythonw D:\\Quelora回复_开发版\\main.py"}, true},
      {{1, "quelora_ai_bot_dev.exe", "x"}, true},
      // Exclusions win.
      {{1, "quelora_bot_gui_dev.exe", "C:\\q\\quelora_ai_bot_dev.exe"}, false},
      {{1, "GUI.exe", "quelora_ai_bot_dev"}, false},
      {{1, "Quelora控制中心.exe", "C:\\q\\quelora_ai_bot_dev.exe"}, false},
      {{1, "python.exe", "python quelora_bot_gui.py quelora_ai_bot_dev"}, false},
      // An unreadable command line is never recognised, whatever the name.
      {{1, "quelora_ai_bot_dev.exe", ""}, false},
      // The release executable is known only by a path fragment.
      {{1, "quelora_ai_bot.exe", "C:\\release\\quelora_ai_bot.exe"}, false},
      {{1, "quelora_ai_bot.exe", "C:\\quelora_ai_bot_dev\\quelora_ai_bot.exe"}, true},
      {{1, "notepad.exe", "notepad quelora.txt"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_target_bot_process(c.process), c.daemon) << c.process.name << " | " << c.process.command_line;
  }
}

class DaemonControlTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads it.
  void write_pid_file(const std::string& text) { std::ofstream(files.pid, std::ios::binary) << text; }
  void add_daemon(std::uint32_t pid) {
    // The command line must not be empty, or the process would not be recognised as a daemon.
    processes.add({pid, "quelora_ai_bot_dev.exe", (dir.path() / "quelora_ai_bot_dev.exe").string()});
  }
  bool pid_file_exists() const { return std::filesystem::exists(files.pid); }

  TempDir dir;
  // Members are built in the order they are declared: the folder has to exist before its file
  // paths are derived, and control comes last because it is built from the members above it.
  SharedFiles files = shared_files_in(dir.path());
  platform::sim::SimProcesses processes;
  platform::sim::SimShell shell;
  platform::sim::SimClock clock;
  StartAttempt attempt;
  DaemonControl control{processes, shell, clock, files, attempt};
};

Settings with_key(const char* key) {
  Settings settings = panel_default_settings();
  settings["openai_api"]["api_key"] = key;
  return settings;
}

TEST_F(DaemonControlTest, PidFileNamingTheDaemonAnswersWithoutTheScanOrder) {
  add_daemon(100);
  add_daemon(200);
  // Blanks and the line end around the number are tolerated. The file names 200 although the table
  // lists 100 first, so the answer shows which source was used.
  write_pid_file(" 200\r\n");
  const auto status = is_bot_running(processes, files.pid);
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.pid, 200u);
  EXPECT_TRUE(pid_file_exists());
  EXPECT_EQ(processes.list_calls(), 0) << "the PID file's process alone is inspected";
}

TEST_F(DaemonControlTest, UnusablePidFilesFallBackToTheScan) {
  processes.set_own_pid(4242);
  processes.add({300, "notepad.exe", "notepad"});
  add_daemon(100);
  add_daemon(101);
  // In turn: no content, no number, the panel's own PID, a process that is no daemon, a PID that
  // does not exist, a negative number and trailing letters. Each leads to the scan, which returns
  // 100, the first daemon in the table.
  for (const char* content : {"", "abc", "4242", "300", "999", "-5", "12x"}) {
    write_pid_file(content);
    const auto status = is_bot_running(processes, files.pid);
    EXPECT_TRUE(status.running) << content;
    EXPECT_EQ(status.pid, 100u) << content;
  }
}

TEST_F(DaemonControlTest, TheScanSkipsThePanelItself) {
  processes.set_own_pid(77);
  processes.add({77, "quelora_ai_bot_dev.exe", "quelora_ai_bot_dev.exe"});
  EXPECT_FALSE(is_bot_running(processes, files.pid).running);
  // The panel's PID is turned down on both routes, even though this process looks exactly like a
  // daemon.
  write_pid_file("77");
  EXPECT_FALSE(is_bot_running(processes, files.pid).running);
}

TEST_F(DaemonControlTest, KillTerminatesEveryDaemonAndDeletesThePidFile) {
  add_daemon(100);
  processes.add({300, "notepad.exe", "notepad"});
  add_daemon(101);
  write_pid_file("101");
  kill_bot_processes(processes, files.pid);
  // The process named by the PID file goes first, then those the scan finds: 101 before 100.
  // Notepad stays untouched.
  EXPECT_EQ(processes.terminated(), (std::vector<std::uint32_t>{101, 100}));
  EXPECT_FALSE(pid_file_exists());
  EXPECT_FALSE(is_bot_running(processes, files.pid).running);
}

TEST_F(DaemonControlTest, KillDeletesAPidFileThatNamesNoDaemon) {
  // The file goes even when its content cannot be read as a PID, so no stale file outlives a stop.
  write_pid_file("not a number");
  kill_bot_processes(processes, files.pid);
  EXPECT_FALSE(pid_file_exists());
  EXPECT_TRUE(processes.terminated().empty());
}

TEST_F(DaemonControlTest, StartStopsTheOldDaemonSavesAndLaunchesHidden) {
  add_daemon(100);
  write_pid_file("100");
  std::ofstream(dir.path() / "quelora_ai_bot_dev.exe") << "x";
  std::ofstream(dir.path() / "quelora_ai_bot.exe") << "x";
  int saves = 0;
  bool old_gone_before_save = false;
  const auto notice = start_bot(control, [&] {
    ++saves;
    // Sampled inside the save callback, because after start_bot returns the order of stop and save
    // could no longer be seen.
    old_gone_before_save = processes.list().empty() && !pid_file_exists();
    return with_key("sk-1");
  });
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(old_gone_before_save);
  ASSERT_EQ(shell.launches().size(), 1u);
  EXPECT_EQ(shell.launches()[0].path, (dir.path() / "quelora_ai_bot_dev.exe").string());
  EXPECT_EQ(shell.launches()[0].working_dir, dir.path().string());
  // The 0.3 s wait belongs to the stop, as stop_bot shows on its own; starting adds 0.6 s.
  EXPECT_EQ(clock.sleeps(), (std::vector<double>{0.3, 0.6}));
  EXPECT_EQ(notice, (Notice{NoticeIcon::information, "启动成功",
                            "🚀 Quelora 自动回复守护进程已在后台成功静默启动（无黑框模式）！"}));
}

TEST_F(DaemonControlTest, StartPrefersTheDevelopmentExecutableThenTheRelease) {
  // With neither file present the development name is still returned, so the launch is attempted
  // and fails with a notice that names it.
  EXPECT_EQ(daemon_executable(dir.path()), dir.path() / "quelora_ai_bot_dev.exe");
  std::ofstream(dir.path() / "quelora_ai_bot.exe") << "x";
  EXPECT_EQ(daemon_executable(dir.path()), dir.path() / "quelora_ai_bot.exe");
  std::ofstream(dir.path() / "quelora_ai_bot_dev.exe") << "x";
  EXPECT_EQ(daemon_executable(dir.path()), dir.path() / "quelora_ai_bot_dev.exe");
}

TEST_F(DaemonControlTest, ARefusedLaunchReportsTheShellsCodeAndAMissingExecutable) {
  shell.set_launch_result(2);
  const auto notice = start_bot(control, [] { return with_key("sk-1"); });
  EXPECT_EQ(notice.icon, NoticeIcon::error);
  EXPECT_EQ(notice.title, "启动失败");
  // rfind with position 0 tests for a prefix: it can match at the start of the text and nowhere
  // else.
  EXPECT_EQ(notice.text.rfind("启动守护进程失败，系统返回码: 2\n\n", 0), 0u) << notice.text;
  EXPECT_NE(notice.text.find("没有守护进程程序 quelora_ai_bot_dev.exe"), std::string::npos) << notice.text;

  std::ofstream(dir.path() / "quelora_ai_bot.exe") << "x";
  // 32 still counts as a failure, as with ShellExecute, where values above 32 mean success. The
  // executable now exists, so the text must end after the code, without the hint about a missing
  // program.
  shell.set_launch_result(32);
  EXPECT_EQ(start_bot(control, [] { return with_key("sk-1"); }).text, "启动守护进程失败，系统返回码: 32");
}

TEST_F(DaemonControlTest, StartWarnsWhenNoKeyIsSetWhereverTheDaemonWouldLook) {
  std::ofstream(dir.path() / "quelora_ai_bot_dev.exe") << "x";
  const std::string started = "🚀 Quelora 自动回复守护进程已在后台成功静默启动（无黑框模式）！";
  Settings top_level_key = with_key("");
  top_level_key["api_key"] = "sk-top";
  Settings local_model = with_key("");  // a local model on the loopback address needs none
  local_model["openai_api"]["api_base"] = "http://localhost:11434/v1";
  const struct {
    Settings saved;
    bool warned;
  } cases[] = {{with_key(""), true},
               {with_key("sk-1"), false},
               {top_level_key, false},
               {local_model, false},
               {Settings::object(), true}};
  // A missing key does not stop the launch. The title and opening text stay the same, while the
  // icon and an added passage carry the warning.
  for (const auto& c : cases) {
    const auto notice = start_bot(control, [&] { return c.saved; });
    EXPECT_EQ(notice.title, "启动成功") << c.saved.dump();
    EXPECT_EQ(notice.text.rfind(started, 0), 0u) << c.saved.dump();
    EXPECT_EQ(notice.icon, c.warned ? NoticeIcon::warning : NoticeIcon::information) << c.saved.dump();
    EXPECT_EQ(notice.text.find("尚未填写 API Key") != std::string::npos, c.warned) << notice.text;
  }
}

TEST_F(DaemonControlTest, AStartUpErrorWrittenByThisStartIsShownWithItsFix) {
  std::ofstream(dir.path() / "quelora_ai_bot_dev.exe") << "x";
  const std::string error =
      "cannot load the ONNX Runtime library C:\\q\\onnxruntime.dll (error 126; it needs the Microsoft Visual C++ "
      "2015-2022 x64 runtime)";
  // The callback writes the file during the launch, after the old daemon was stopped, as a daemon
  // failing at once would. It begins with a UTF-8 byte order mark and uses CR LF.
  shell.on_launch([&](const platform::sim::SimLaunch&) {
    std::ofstream(files.startup_error, std::ios::binary)
        << "\xEF\xBB\xBFQuelora 回复程序无法启动 / the reply daemon could not start:\r\n"
        << error << "\r\n";
  });
  const auto notice = start_bot(control, [] { return with_key("sk-1"); });
  EXPECT_EQ(notice.icon, NoticeIcon::error);
  EXPECT_EQ(notice.title, "启动失败");
  EXPECT_NE(notice.text.find(error), std::string::npos) << notice.text;
  EXPECT_NE(notice.text.find("Visual C++ 2015-2022 可再发行组件 (x64)"), std::string::npos) << notice.text;
  // The attempt records that its notice has already shown this error.
  EXPECT_TRUE(attempt.error_reported);
}

TEST_F(DaemonControlTest, AnErrorFileFromAnEarlierStartIsStale) {
  std::ofstream(dir.path() / "quelora_ai_bot_dev.exe") << "x";
  std::ofstream(files.startup_error) << "models missing";
  EXPECT_FALSE(fresh_startup_error(attempt, files.startup_error)) << "no start by this panel yet";
  const auto notice = start_bot(control, [] { return with_key("sk-1"); });
  EXPECT_EQ(notice.title, "启动成功");
  // Starting deletes the old file, so one that appears afterwards must come from this start.
  EXPECT_FALSE(std::filesystem::exists(files.startup_error));
  EXPECT_FALSE(fresh_startup_error(attempt, files.startup_error));
  std::ofstream(files.startup_error) << "\xEF\xBB\xBFheader\r\nthe detection model is missing\r\n";
  // The byte order mark and the final line end are removed, and CR LF becomes LF.
  EXPECT_EQ(fresh_startup_error(attempt, files.startup_error), "header\nthe detection model is missing");
}

TEST(StartupErrorAdvice, NamesTheFixForEachKindOfError) {
  const struct {
    const char* error;
    const char* fix;
  } cases[] = {
      {"cannot load the ONNX Runtime library C:\\q\\onnxruntime.dll (error 126)", "Visual C++ 2015-2022"},
      {"ONNX Runtime 1.10 at C:\\q\\onnxruntime.dll is too old", "onnxruntime.dll"},
      {"the detection or recognition model or the dictionary is missing", "models 文件夹"},
      {"cannot create the OCR engine from its built-in models: bad alloc", "models 文件夹"},
      {"同一文件夹里已有一个回复程序在运行 (another reply daemon already runs from this folder)", "停止守护"},
      {"something else entirely", "quelora_startup_error.txt"},
  };
  // The first two errors both name onnxruntime.dll but need different advice: one failed to load,
  // the other is too old. An unknown error falls back to pointing at the error file.
  for (const auto& c : cases) {
    EXPECT_NE(startup_error_advice(c.error).find(c.fix), std::string::npos) << c.error;
  }
}

TEST_F(DaemonControlTest, StopConfirmsEvenWithNothingRunning) {
  const auto notice = stop_bot(control);
  EXPECT_EQ(notice, (Notice{NoticeIcon::information, "已停止", "⏹️ 已停止所有Quelora 自动回复进程。"}));
  // The wait after the stop happens even when no process was ended.
  EXPECT_EQ(clock.sleeps(), (std::vector<double>{0.3}));
}

}  // namespace
}  // namespace quelora::panel
