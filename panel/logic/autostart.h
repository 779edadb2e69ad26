// "开机自动启动": a value in the user's logon list that starts this panel with a flag, and the
// panel so started starting the daemon again when one ran at the panel's last close.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

inline constexpr const char* kAutostartEntryName = "Quelora控制中心";
inline constexpr const char* kAutostartFlag = "--autostart";

// The entry's command: the panel's full path in quotes, then the flag; nullopt for a path
// that a quote inside would break (Windows allows none).
std::optional<std::string> autostart_command(const std::filesystem::path& panel);

// True when the logon list starts this very panel.
bool autostart_enabled(platform::StartupEntries& entries, const std::filesystem::path& panel);

// Adds or removes the entry; the box to show when the system refused.
std::optional<Notice> set_autostart(platform::StartupEntries& entries, const std::filesystem::path& panel, bool on);

// The panel's arguments (after its path) are the logon start's.
bool started_at_logon(const std::vector<std::string>& arguments);

// Whether a daemon ran when the panel last closed or the session ended; false when unknown.
bool daemon_ran_at_last_close(const std::filesystem::path& state_file);
void remember_daemon_running(const std::filesystem::path& state_file, bool running);

}  // namespace quelora::panel
