// The desktop shortcut to the packaged panel, written through the shell's own link object
// (Unicode throughout) into the Desktop folder the shell reports, and read back to prove it.
#pragma once

#include <filesystem>
#include <string>

#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

inline constexpr const char* kPackagedPanelName = "Quelora控制中心.exe";
inline constexpr const char* kShortcutName = "Quelora回复-开发版.lnk";
inline constexpr const char* kShortcutDescription = "Quelora 自动回复 - 开发版";

// The shortcut in desktop_dir to the packaged panel in workspace_dir; when that is missing
// (a development build), to the running panel executable itself. Its first icon.
platform::ShortcutLink plan_desktop_shortcut(const std::filesystem::path& desktop_dir,
                                             const std::filesystem::path& workspace_dir,
                                             const std::filesystem::path& running_panel);

// True when a target read back from a link names the planned one (Windows paths compare
// without regard to ASCII case or separator style).
bool same_target(const std::string& read_back, const std::string& planned);

// Writes the shortcut, reads its target back and says how that went.
Notice create_desktop_shortcut(platform::Shell& shell, const std::filesystem::path& workspace_dir,
                               const std::filesystem::path& running_panel);

}  // namespace quelora::panel
