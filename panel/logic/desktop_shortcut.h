// The desktop shortcut to the packaged panel, made by a short GBK script for the
// Windows Script Host that is written beside the panel, run and deleted again.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

inline constexpr const char* kPackagedPanelName = "Quelora控制中心.exe";
inline constexpr const char* kShortcutName = "Quelora回复-开发版.lnk";
inline constexpr const char* kShortcutScriptName = "_tmp_sc.vbs";

struct ShortcutPlan {
  std::filesystem::path shortcut_file;
  std::filesystem::path target;
  std::filesystem::path working_dir;
  std::string icon_location;
};

// Shortcut under home_dir/Desktop to the packaged panel in workspace_dir; when that is
// missing (a development build), to the running panel executable itself.
ShortcutPlan plan_desktop_shortcut(const std::filesystem::path& home_dir, const std::filesystem::path& workspace_dir,
                                   const std::filesystem::path& running_panel);

// The eight script lines, UTF-8, each ending in CR LF.
std::string shortcut_script_text(const ShortcutPlan& plan);

// One code point in the script's code page; "" when that code page cannot hold it.
using CharEncoder = std::function<std::string(char32_t)>;

// The script text in the script's code page, unrepresentable characters dropped.
std::string encode_script(const std::string& utf8, const CharEncoder& encode_char);

struct ShortcutContext {
  platform::Shell& shell;
  CharEncoder encode_char;
  std::filesystem::path home_dir;
  std::filesystem::path workspace_dir;
  std::filesystem::path running_panel;
};

// Writes the script, runs "cscript //nologo" on it, deletes it; the box to show.
Notice create_desktop_shortcut(ShortcutContext& context);

}  // namespace quelora::panel
