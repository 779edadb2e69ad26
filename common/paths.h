// Where the two programs find their shared files: beside the running executable.
#pragma once

#include <filesystem>

namespace quelora {

inline constexpr const char* kSettingsFileName = "quelora_config_dev.json";
inline constexpr const char* kRunLogFileName = "quelora_bot_dev.log";
// The run log's previous part: the daemon moves the log here when it reaches its size limit.
inline constexpr const char* kRotatedRunLogSuffix = ".1";
inline constexpr const char* kPidFileName = "quelora_bot_dev.pid";
// Written by the daemon when it cannot start (the run log stays silent then); read by the panel.
inline constexpr const char* kStartupErrorFileName = "quelora_startup_error.txt";
// Written by the panel: whether a daemon ran when the panel last closed.
inline constexpr const char* kPanelStateFileName = "quelora_panel_state.txt";
// Written by the daemon while the owner has it remember conversations across restarts.
inline constexpr const char* kMemoryFileName = "quelora_memory_dev.dat";

struct SharedFiles {
  std::filesystem::path base_dir;
  std::filesystem::path settings;
  std::filesystem::path run_log;
  std::filesystem::path pid;
  std::filesystem::path startup_error;
  std::filesystem::path panel_state;
  std::filesystem::path memory;
};

SharedFiles shared_files_in(const std::filesystem::path& base_dir);

// "quelora_bot_dev.log.1" beside "quelora_bot_dev.log".
std::filesystem::path rotated_run_log(const std::filesystem::path& run_log);

// UTF-8 text <-> path, independent of the system's narrow code page.
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace quelora
