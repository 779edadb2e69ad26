// The daemon's run log: one timestamped UTF-8 line per event, CR LF, opened per entry. At
// kRunLogRotateBytes the log moves to "quelora_bot_dev.log.1" (replacing the one before) and
// a new log begins, which first repeats the latest state lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/platform.h"

namespace quelora {

inline constexpr std::uint64_t kRunLogRotateBytes = 8ull * 1024 * 1024;

// The standing states whose latest line heads every new log, so that a reader of the current
// file alone (the panel's status) still learns them.
enum class LogState { client_window, session_lock, service_outage, send_key };

class RunLog {
 public:
  RunLog(std::filesystem::path file, platform::Clock& clock, std::uint64_t rotate_bytes = kRunLogRotateBytes);
  // Never fails: an entry that cannot be written is lost. An entry is never split: when it
  // would take the log past the limit, the log is rotated first.
  void log(const std::string& message);
  // Logs `message` as the state's new line, unless it is the state's line already.
  void log_state(LogState state, const std::string& message);
  // Logs `message` as the state's new line only when the state has another line now: the
  // end of a state that began, never a line of its own.
  void end_state(LogState state, const std::string& message);

 private:
  void write(const std::string& message);

  std::filesystem::path file_;
  std::filesystem::path rotated_;
  platform::Clock& clock_;
  std::uint64_t rotate_bytes_;
  std::map<LogState, std::string> state_lines_;
  // After a refused rotation (another program holding the file), the next try waits
  // (monotonic time).
  double next_rotation_try_ = 0.0;
};

// "[%Y-%m-%d %H:%M:%S]" for the given system-clock seconds, in local time.
std::string format_log_timestamp(double system_seconds);

// The entry as written to the file: line breaks inside the message become CR LF too.
std::string format_log_entry(const std::string& timestamp, const std::string& message);

// The PID file: decimal digits only, no line end. Failures are ignored.
void write_pid_file(const std::filesystem::path& file, std::uint32_t pid);

}  // namespace quelora
