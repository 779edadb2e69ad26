/*
 * Recognises daemon processes by name and command line, and builds stopping, starting and
 * restarting on that one rule. An owner's start runs in a fixed order: count the stop, terminate,
 * save the settings, clear the old error file, launch, wait briefly, then look for a new error
 * file. The attempt record shared through DaemonControl carries the outcome to whoever polls it,
 * which is why its counters change at exact points in that order.
 */
#include "panel/logic/daemon_control.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/daemon_arguments.h"
#include "common/single_instance.h"
#include "common/unicode_text.h"

namespace quelora::panel {
namespace {

constexpr double kWaitAfterTerminate = 0.3;
constexpr double kWaitAfterLaunch = 0.6;

std::string lower(std::string_view text) { return encode_utf8(to_lower_full(decode_utf8(text))); }

bool contains(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

// The decimal process ID the PID file holds, trimmed; nullopt when it holds none.
std::optional<std::uint32_t> read_pid_file(const std::filesystem::path& pid_file) {
  std::ifstream in(pid_file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  const std::string content_text = content.str();
  // The trimmed text is a view into content_text, which therefore has to stay alive until the
  // parsing is done.
  const std::string_view text = trim_white_space(content_text);
  std::uint32_t pid = 0;
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, pid);
  // The whole trimmed text has to be the number: "4120\r\n" gives 4120, while "4120x", an empty
  // file or a value above 4294967295 gives none.
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return pid;
}

// The recognised process the PID file names, if any, and not the panel itself; only that
// one process is inspected.
std::optional<std::uint32_t> daemon_from_pid_file(platform::Processes& processes, std::uint32_t own_pid,
                                                  const std::filesystem::path& pid_file) {
  const auto pid = read_pid_file(pid_file);
  if (!pid || *pid == own_pid) return std::nullopt;
  const auto process = processes.find(*pid);
  // A PID file can outlive its daemon and the system can reuse the number, so the process has to
  // pass the recognition rule before its ID is believed.
  return process && is_target_bot_process(*process) ? pid : std::nullopt;
}

std::string read_text_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool any_daemon_executable(const std::filesystem::path& workspace_dir) {
  std::error_code ignored;
  for (const char* name : kDaemonExecutables) {
    if (std::filesystem::exists(workspace_dir / name, ignored)) return true;
  }
  return false;
}

// Removes the previous start's error file, or remembers it as stale when it stays.
void begin_start_attempt(StartAttempt& attempt, const std::filesystem::path& error_file) {
  std::error_code ec;
  std::filesystem::remove(error_file, ec);
  // This call overwrites the removal's error code. It fails when the file is gone, which stores 0
  // for "nothing stale"; when it succeeds, the old file survived and its time is kept.
  const auto left = std::filesystem::last_write_time(error_file, ec);
  attempt.stale_file_time = ec ? 0 : left.time_since_epoch().count();
  attempt.error_reported = false;
  // Set last, so a reader that sees the first attempt as made also finds its stale time in place.
  attempt.made = true;
}

// Launches the daemon hidden after clearing the last start's error; the shell's result code.
int launch_daemon(DaemonControl& control, const std::string& arguments) {
  const auto executable = daemon_executable(control.files.base_dir);
  // Has to come before the launch, or it could delete the error that the new daemon has just
  // written.
  begin_start_attempt(control.attempt, control.files.startup_error);
  return control.shell.launch_hidden(path_to_utf8(executable), arguments, path_to_utf8(control.files.base_dir));
}

constexpr const char* kMissingDaemonWords =
    "\n\n控制中心所在的文件夹里没有守护进程程序 quelora_ai_bot_dev.exe（或 quelora_ai_bot.exe）。"
    "请把它和控制中心放在同一个文件夹，或重新解压完整的安装包。";

constexpr const char* kNoKeyWords =
    "\n\n⚠️ 尚未填写 API "
    "Key：守护进程无法调用大模型，每位好友只会收到固定的兜底回复"
    "“在呢，刚才没注意看手机，怎么啦？”。请在【⚙️ AI 引擎设置】页填写 API Key "
    "后保存并重启服务。";

}  // namespace

bool is_target_bot_process(const platform::ProcessInfo& process) {
  if (process.command_line.empty()) return false;
  const std::string command_line = lower(process.command_line);
  const std::string name = lower(process.name);
  // An exclusion beats any match: a process named quelora_gui.exe in a folder called
  // quelora_ai_bot_dev has the daemon's fragment in its command line, yet is rejected here.
  if (contains(name, "gui") || contains(name, "控制中心") || contains(command_line, "quelora_bot_gui")) return false;
  return contains(command_line, "quelora_ai_bot_dev") || contains(name, "quelora_ai_bot_dev") ||
         contains(command_line, "quelora回复_开发版");
}

BotStatus is_bot_running(platform::Processes& processes, const std::filesystem::path& pid_file) {
  const auto own_pid = processes.own_pid();
  // The quick way, which avoids listing the process table. A missing, unreadable or outdated PID
  // file just falls through to the full search.
  if (const auto pid = daemon_from_pid_file(processes, own_pid, pid_file)) return {true, *pid};
  for (const auto& process : processes.list()) {
    if (process.pid != own_pid && is_target_bot_process(process)) return {true, process.pid};
  }
  return {};
}

void kill_bot_processes(platform::Processes& processes, const std::filesystem::path& pid_file) {
  const auto own_pid = processes.own_pid();
  std::error_code ignored;
  if (std::filesystem::exists(pid_file, ignored)) {
    if (const auto pid = daemon_from_pid_file(processes, own_pid, pid_file)) processes.terminate(*pid);
    // Deleted even when it named no daemon, so an outdated number does not stay behind.
    std::filesystem::remove(pid_file, ignored);
  }
  // The PID file names at most one process; this pass catches further daemons and those that left
  // no file.
  for (const auto& process : processes.list()) {
    if (process.pid != own_pid && is_target_bot_process(process)) processes.terminate(process.pid);
  }
}

std::filesystem::path daemon_executable(const std::filesystem::path& workspace_dir) {
  for (const char* name : kDaemonExecutables) {
    const auto candidate = workspace_dir / name;
    std::error_code ignored;
    if (std::filesystem::exists(candidate, ignored)) return candidate;
  }
  return workspace_dir / kDaemonExecutables[0];
}

std::optional<std::string> fresh_startup_error(const StartAttempt& attempt, const std::filesystem::path& error_file) {
  if (!attempt.made) return std::nullopt;
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(error_file, ec);
  // With a stale time of 500, a file still at 500 is the old one and is ignored, while one
  // rewritten at 740 belongs to this start.
  if (ec || (attempt.stale_file_time != 0 && written.time_since_epoch().count() == attempt.stale_file_time)) {
    return std::nullopt;
  }
  std::string text = read_text_file(error_file);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::erase(text, '\r');
  // An empty file still gives a value, an empty text, so callers treat its mere presence as a
  // failed start.
  return std::string(trim_white_space(text));
}

std::string startup_error_advice(const std::string& error_text) {
  const std::string text = lower(error_text);
  // The first match wins, so the order matters: a runtime error that also mentions a model gets
  // the runtime advice, not the one about model files.
  if (contains(text, "visual c++") || contains(text, "onnx runtime") || contains(text, "onnxruntime")) {
    return "💡 解决办法：安装微软的 Visual C++ 2015-2022 可再发行组件 (x64)，并确认 onnxruntime.dll 与守护进程在同一个"
           "文件夹，然后重新启动。";
  }
  // The searched text is in lower case, so the constant has to be lowered too or its capitals
  // would never match.
  if (contains(text, lower(kDaemonAlreadyRunningError).c_str())) {
    return "💡 解决办法：这个文件夹里的守护进程已经在运行，无需再启动；要重新启动，请先点“⏹️ 停止守护”，"
           "或在任务管理器中结束 quelora_ai_bot_dev.exe。";
  }
  if (contains(text, "model") || contains(text, "dictionary")) {
    return "💡 解决办法：识别模型文件缺失或损坏。请确认 models "
           "文件夹与守护进程在同一个文件夹，必要时重新解压完整的安装包。";
  }
  return "💡 解决办法：请重新解压完整的安装包后再试；若仍失败，请把 quelora_startup_error.txt 的内容发给维护者。";
}

Notice startup_error_notice(const std::string& error_text) {
  return {NoticeIcon::error, "启动失败",
          "守护进程没能启动 (quelora_startup_error.txt):\n" + error_text + "\n\n" + startup_error_advice(error_text)};
}

Notice start_bot(DaemonControl& control, const std::function<Settings()>& save_settings) {
  try {
    // Counted before the kill, so a poll that finds the daemon gone already sees that the owner
    // ended it.
    ++control.attempt.owner_stops;
    kill_bot_processes(control.processes, control.files.pid);
    control.clock.sleep(kWaitAfterTerminate);
    // Saved after the old daemons were told to end and before the launch, so the settings are
    // written before the new daemon starts. The launch goes ahead whatever is returned; the result
    // only serves the key check below.
    const Settings saved = save_settings();
    const bool executable_missing = !any_daemon_executable(control.files.base_dir);
    const int code = launch_daemon(control, "");
    control.clock.sleep(kWaitAfterLaunch);
    // The Windows shell's convention: values up to 32 are errors, such as 2 for a file not found,
    // and larger ones mean success.
    if (code <= 32) {
      return {
          NoticeIcon::error, "启动失败",
          "启动守护进程失败，系统返回码: " + std::to_string(code) + (executable_missing ? kMissingDaemonWords : "")};
    }
    // Only an error written within the short wait is caught here. For a later one error_reported
    // stays false, which leaves it still to be shown.
    if (const auto error = fresh_startup_error(control.attempt, control.files.startup_error)) {
      control.attempt.error_reported = true;
      return startup_error_notice(*error);
    }
    ++control.attempt.owner_launches;
    const std::string started = "🚀 Quelora 自动回复守护进程已在后台成功静默启动（无黑框模式）！";
    if (resolve_service_settings(saved).lacks_key()) {
      return {NoticeIcon::warning, "启动成功", started + kNoKeyWords};
    }
    return {NoticeIcon::information, "启动成功", started};
  } catch (const std::exception& e) {
    return {NoticeIcon::error, "启动失败", std::string("启动守护进程时出错: ") + e.what()};
  }
}

Notice stop_bot(DaemonControl& control) {
  try {
    ++control.attempt.owner_stops;
    kill_bot_processes(control.processes, control.files.pid);
    control.clock.sleep(kWaitAfterTerminate);
    return {NoticeIcon::information, "已停止", "⏹️ 已停止所有Quelora 自动回复进程。"};
  } catch (const std::exception& e) {
    return {NoticeIcon::error, "错误", std::string("停止失败: ") + e.what()};
  }
}

void start_bot_unattended(DaemonControl& control, int restart_number) {
  try {
    // Nothing is terminated first and neither owner counter moves, so this start is not taken for
    // the owner's doing.
    launch_daemon(control, restart_number > 0 ? restart_arguments(restart_number) : "");
  } catch (const std::exception&) {
    // The status monitor's next poll finds no daemon.
  }
}

}  // namespace quelora::panel
