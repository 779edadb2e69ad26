// Finding, starting and stopping the reply daemon: the PID file first, then the process
// table with a fixed recognition rule; starts go through the shell, stops terminate.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/paths.h"
#include "common/settings.h"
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

// The PID file's process when it is the daemon (that one process inspected), else the
// first recognised process in table order (the panel's own process skipped). Only reads
// the PID file.
BotStatus is_bot_running(platform::Processes& processes, const std::filesystem::path& pid_file);

// Terminates every daemon process and deletes the PID file; failures are skipped.
void kill_bot_processes(platform::Processes& processes, const std::filesystem::path& pid_file);

// The panel's last start of the daemon, shared with the status monitor. A start removes the
// daemon's start-up error file first, so a file present afterwards belongs to this start.
struct StartAttempt {
  std::atomic<bool> made{false};
  // Set once the owner has been shown this start's error in a box.
  std::atomic<bool> error_reported{false};
  // The modification time of an error file that a start could not remove: that one is stale.
  std::atomic<std::filesystem::file_time_type::rep> stale_file_time{0};
  // How often the owner has ended the daemons (a stop, or a start that replaces them), so that
  // a daemon that ends meanwhile is known to be the owner's doing.
  std::atomic<unsigned> owner_stops{0};
  // How often the owner's start launched a daemon that left no start-up error: the panel then
  // expects to see one running, and a daemon that ended before it looked is no silent end.
  std::atomic<unsigned> owner_launches{0};
};

// The text the daemon wrote when it could not start since the last attempt; nullopt when
// there was no attempt, no such file or only a stale one. BOM and CR removed, trimmed.
std::optional<std::string> fresh_startup_error(const StartAttempt& attempt, const std::filesystem::path& error_file);

// The fix for a start-up error, in plain words.
std::string startup_error_advice(const std::string& error_text);

// The box that shows a start-up error: its text, then the fix.
Notice startup_error_notice(const std::string& error_text);

struct DaemonControl {
  platform::Processes& processes;
  platform::Shell& shell;
  platform::Clock& clock;
  SharedFiles files;
  StartAttempt& attempt;
};

// The executable a start launches: the first daemon executable that exists, else the
// preferred one (the shell then reports it missing).
std::filesystem::path daemon_executable(const std::filesystem::path& workspace_dir);

// Stops running daemons, saves the settings through `save_settings` (which reports its
// own failure and returns what it saved), launches the daemon hidden and says how that
// went: a refused launch, a daemon that wrote its start-up error at once, or success (with
// a warning when no API key is set). Restart is the same.
Notice start_bot(DaemonControl& control, const std::function<Settings()>& save_settings);

// Stops running daemons; confirms whether or not any was found.
Notice stop_bot(DaemonControl& control);

// A start nobody watches: at logon (`restart_number` 0), or the panel's restart after an
// unexpected end, whose number goes on the daemon's command line. No settings are saved and
// no box is shown; a refused launch shows as a daemon that never ran.
void start_bot_unattended(DaemonControl& control, int restart_number);

}  // namespace quelora::panel
