#include "panel/logic/daemon_control.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/unicode_text.h"

namespace quelora::panel {
namespace {

constexpr double kWaitAfterTerminate = 0.3;
constexpr double kWaitAfterLaunch = 0.6;

std::string lower(std::string_view text) { return encode_utf8(to_lower_full(decode_utf8(text))); }

bool contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

// The decimal process ID the PID file holds, trimmed; nullopt when it holds none.
std::optional<std::uint32_t> read_pid_file(const std::filesystem::path& pid_file) {
  std::ifstream in(pid_file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  const std::string content_text = content.str();
  const std::string_view text = trim_white_space(content_text);
  std::uint32_t pid = 0;
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, pid);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return pid;
}

// The recognised process the PID file names, if any, and not the panel itself.
std::optional<std::uint32_t> daemon_from_pid_file(const std::vector<platform::ProcessInfo>& table,
                                                  std::uint32_t own_pid, const std::filesystem::path& pid_file) {
  const auto pid = read_pid_file(pid_file);
  if (!pid || *pid == own_pid) return std::nullopt;
  for (const auto& process : table) {
    if (process.pid == *pid) return is_target_bot_process(process) ? pid : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool is_target_bot_process(const platform::ProcessInfo& process) {
  if (process.command_line.empty()) return false;
  const std::string command_line = lower(process.command_line);
  const std::string name = lower(process.name);
  if (contains(name, "gui") || contains(name, "控制中心") || contains(command_line, "quelora_bot_gui")) return false;
  return contains(command_line, "quelora_ai_bot_dev") || contains(name, "quelora_ai_bot_dev") ||
         contains(command_line, "quelora回复_开发版");
}

BotStatus is_bot_running(platform::Processes& processes, const std::filesystem::path& pid_file) {
  const auto own_pid = processes.own_pid();
  const auto table = processes.list();
  if (const auto pid = daemon_from_pid_file(table, own_pid, pid_file)) return {true, *pid};
  for (const auto& process : table) {
    if (process.pid != own_pid && is_target_bot_process(process)) return {true, process.pid};
  }
  return {};
}

void kill_bot_processes(platform::Processes& processes, const std::filesystem::path& pid_file) {
  const auto own_pid = processes.own_pid();
  std::error_code ignored;
  if (std::filesystem::exists(pid_file, ignored)) {
    if (const auto pid = daemon_from_pid_file(processes.list(), own_pid, pid_file)) processes.terminate(*pid);
    std::filesystem::remove(pid_file, ignored);
  }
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

Notice start_bot(DaemonControl& control, const std::function<void()>& save_settings) {
  try {
    kill_bot_processes(control.processes, control.files.pid);
    control.clock.sleep(kWaitAfterTerminate);
    save_settings();
    const auto executable = daemon_executable(control.files.base_dir);
    const int code = control.shell.launch_hidden(path_to_utf8(executable), path_to_utf8(control.files.base_dir));
    control.clock.sleep(kWaitAfterLaunch);
    if (code > 32) {
      return {NoticeIcon::information, "启动成功", "🚀 Quelora 自动回复守护进程已在后台成功静默启动（无黑框模式）！"};
    }
    return {NoticeIcon::error, "启动失败", "启动守护进程失败，系统返回码: " + std::to_string(code)};
  } catch (const std::exception& e) {
    return {NoticeIcon::error, "启动失败", std::string("启动守护进程时出错: ") + e.what()};
  }
}

Notice stop_bot(DaemonControl& control) {
  try {
    kill_bot_processes(control.processes, control.files.pid);
    control.clock.sleep(kWaitAfterTerminate);
    return {NoticeIcon::information, "已停止", "⏹️ 已停止所有Quelora 自动回复进程。"};
  } catch (const std::exception& e) {
    return {NoticeIcon::error, "错误", std::string("停止失败: ") + e.what()};
  }
}

}  // namespace quelora::panel
