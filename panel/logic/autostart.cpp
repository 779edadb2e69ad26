/*
 * Builds one exact command string for the panel and uses it both to write the logon entry and to
 * recognise it, so an entry that names a copy in another folder reads as off. A one-line state
 * file carries from one session to the next whether the daemon ran.
 */
#include "panel/logic/autostart.h"

#include <fstream>
#include <iterator>

#include "common/paths.h"

namespace quelora::panel {
namespace {

constexpr const char* kRanLine = "daemon_running=1";
constexpr const char* kStoppedLine = "daemon_running=0";

}  // namespace

std::optional<std::string> autostart_command(const std::filesystem::path& panel) {
  const std::string path = path_to_utf8(panel);
  if (path.empty() || path.find('"') != std::string::npos) return std::nullopt;
  return "\"" + path + "\" " + kAutostartFlag;
}

bool autostart_enabled(platform::StartupEntries& entries, const std::filesystem::path& panel) {
  const auto wanted = autostart_command(panel);
  return wanted && entries.command(kAutostartEntryName) == wanted;
}

std::optional<Notice> set_autostart(platform::StartupEntries& entries, const std::filesystem::path& panel, bool on) {
  if (!on) {
    if (entries.remove(kAutostartEntryName)) return std::nullopt;
    return Notice{NoticeIcon::error, "错误", "取消开机自动启动失败: 系统拒绝修改当前用户的启动项。"};
  }
  const auto command = autostart_command(panel);
  if (command && entries.set_command(kAutostartEntryName, *command)) return std::nullopt;
  return Notice{NoticeIcon::error, "错误", "设置开机自动启动失败: 系统拒绝写入当前用户的启动项。"};
}

bool started_at_logon(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && arguments[0] == kAutostartFlag;
}

bool daemon_ran_at_last_close(const std::filesystem::path& state_file) {
  std::ifstream in(state_file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only the start of the text counts, so the line end written after it does not matter. A missing
  // or unreadable file gives an empty text and so false.
  return text.rfind(kRanLine, 0) == 0;
}

void remember_daemon_running(const std::filesystem::path& state_file, bool running) {
  // The temporary stream closes at the end of this statement, which flushes the line. A failed
  // write goes unreported.
  std::ofstream(state_file, std::ios::binary | std::ios::trunc) << (running ? kRanLine : kStoppedLine) << "\r\n";
}

}  // namespace quelora::panel
