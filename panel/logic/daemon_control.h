// Finding, starting and stopping the reply daemon: the PID file first, then the process
// table with a fixed recognition rule; starts go through the shell, stops terminate.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/paths.h"
#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

// Daemon executables in WORKSPACE_DIR, in order of preference.
inline constexpr std::array<const char*, 2> kDaemonExecutables = {"quelora_ai_bot_dev.exe", "quelora_ai_bot.exe"};

// True when the process is the daemon: panel processes are excluded first, then the name
// and command line are searched for the daemon's fragments. An unreadable command line
// (empty) is never recognised.
bool is_target_bot_process(const platform::ProcessInfo& process);

struct BotStatus {
  bool running = false;
  std::uint32_t pid = 0;  // meaningful only when running
};

// The PID file's process when it is the daemon, else the first recognised process in
// table order (the panel's own process skipped). Only reads the PID file.
BotStatus is_bot_running(platform::Processes& processes, const std::filesystem::path& pid_file);

// Terminates every daemon process and deletes the PID file; failures are skipped.
void kill_bot_processes(platform::Processes& processes, const std::filesystem::path& pid_file);

struct DaemonControl {
  platform::Processes& processes;
  platform::Shell& shell;
  platform::Clock& clock;
  SharedFiles files;
};

// The executable a start launches: the first daemon executable that exists, else the
// preferred one (the shell then reports it missing).
std::filesystem::path daemon_executable(const std::filesystem::path& workspace_dir);

// Stops running daemons, saves the settings through `save_settings` (which reports its
// own failure), launches the daemon hidden and says how that went. Restart is the same.
Notice start_bot(DaemonControl& control, const std::function<void()>& save_settings);

// Stops running daemons; confirms whether or not any was found.
Notice stop_bot(DaemonControl& control);

}  // namespace quelora::panel
