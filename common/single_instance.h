// One daemon and one panel per folder: each program holds a named mutex derived from the
// folder it runs from, and a second copy started there finds it taken.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quelora {

inline constexpr std::string_view kDaemonInstance = "daemon";
inline constexpr std::string_view kPanelInstance = "panel";

// The reason a second daemon writes to the start-up error file before it exits.
inline constexpr const char* kDaemonAlreadyRunningError =
    "同一文件夹里已有一个回复程序在运行 (another reply daemon already runs from this folder)";

// "Local\Quelora-<program>-<hash of the folder>": the same for every spelling of one folder
// (letter case, "/" or "\", a trailing separator), and without a backslash after the
// session prefix, which a mutex name may not contain.
std::string single_instance_mutex_name(std::string_view program, const std::filesystem::path& folder);

}  // namespace quelora
