/*
 * Writes a shortcut into the desktop folder the shell reports and accepts it only after reading
 * its target back. The planning step touches the disk just to see whether the packaged panel
 * exists, and the comparison works on strings alone. A step that fails ends the run with an error
 * notice carrying its own reason, so the success notice is reached only when the link read back
 * points where it was planned to.
 */
#include "panel/logic/desktop_shortcut.h"

#include <algorithm>

#include "common/paths.h"

namespace quelora::panel {
namespace {

Notice failure(const std::string& description) {
  return {NoticeIcon::error, "错误", "创建快捷方式失败: " + description};
}

// Folds only ASCII letters, so the bytes of a Chinese file name pass through unchanged:
// "C:/Apps/X.exe" and "c:\apps\x.exe" both become the latter.
std::string comparable(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  std::transform(path.begin(), path.end(), path.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return path;
}

}  // namespace

platform::ShortcutLink plan_desktop_shortcut(const std::filesystem::path& desktop_dir,
                                             const std::filesystem::path& workspace_dir,
                                             const std::filesystem::path& running_panel) {
  const auto packaged = workspace_dir / path_from_utf8(kPackagedPanelName);
  // With an error code, exists() reports a failed check as false instead of throwing, and the
  // running panel becomes the target.
  std::error_code ignored;
  const auto target = std::filesystem::exists(packaged, ignored) ? packaged : running_panel;
  platform::ShortcutLink shortcut;
  shortcut.file = path_to_utf8(desktop_dir / path_from_utf8(kShortcutName));
  shortcut.target = path_to_utf8(target);
  shortcut.working_dir = path_to_utf8(workspace_dir);
  shortcut.icon_file = shortcut.target;
  shortcut.icon_index = 0;
  shortcut.description = kShortcutDescription;
  return shortcut;
}

bool same_target(const std::string& read_back, const std::string& planned) {
  // An empty read-back never matches, not even an empty plan.
  return !read_back.empty() && comparable(read_back) == comparable(planned);
}

Notice create_desktop_shortcut(platform::Shell& shell, const std::filesystem::path& workspace_dir,
                               const std::filesystem::path& running_panel) {
  const std::string desktop = shell.desktop_folder();
  std::error_code ignored;
  if (desktop.empty() || !std::filesystem::is_directory(path_from_utf8(desktop), ignored)) {
    return failure("系统没有告诉面板桌面文件夹在哪里 (the shell reports no Desktop folder)。");
  }
  const auto shortcut = plan_desktop_shortcut(path_from_utf8(desktop), workspace_dir, running_panel);
  const std::string error = shell.create_shortcut(shortcut);
  if (!error.empty())
    return failure(error + "\n\n快捷方式文件没能写入桌面文件夹 " + desktop + "，请检查该文件夹是否可写。");
  const std::string target = shell.shortcut_target(shortcut.file);
  if (!same_target(target, shortcut.target)) {
    return failure("读回的快捷方式没有指向控制中心 (target read back: \"" + target + "\", expected \"" +
                   shortcut.target + "\")。");
  }
  return {NoticeIcon::information, "创建成功", "🎉 已成功在桌面创建快捷方式！\n\n快捷方式: Quelora回复-开发版.lnk"};
}

}  // namespace quelora::panel
