#include "daemon/core/run_log.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/paths.h"
#include "platform/shared_file.h"

namespace quelora {

namespace {

// A rotation refused (the file held without delete sharing, a read-only old log) is tried
// again this much later rather than before every entry.
constexpr double kRotationRetrySeconds = 60.0;

}  // namespace

RunLog::RunLog(std::filesystem::path file, platform::Clock& clock, std::uint64_t rotate_bytes)
    : file_(std::move(file)), rotated_(rotated_run_log(file_)), clock_(clock), rotate_bytes_(rotate_bytes) {}

std::string format_log_timestamp(double system_seconds) {
  const std::time_t seconds = static_cast<std::time_t>(std::floor(system_seconds));
  // The daemon logs from its single thread only, so the shared buffer of localtime is safe.
  const std::tm* local = std::localtime(&seconds);
  char text[32] = "[0000-00-00 00:00:00]";
  if (local) std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S]", local);
  return text;
}

std::string format_log_entry(const std::string& timestamp, const std::string& message) {
  std::string entry = timestamp + " ";
  entry.reserve(entry.size() + message.size() + 2);
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\n' && (i == 0 || message[i - 1] != '\r')) entry += '\r';
    entry += c;
  }
  entry += "\r\n";
  return entry;
}

void RunLog::log(const std::string& message) { write(message); }

void RunLog::log_state(LogState state, const std::string& message) {
  std::string& line = state_lines_[state];
  if (line == message) return;
  // Written before it is kept, so that a rotation for this very entry heads the new log with
  // the state as it was and the entry then tells the change.
  write(message);
  line = message;
}

void RunLog::end_state(LogState state, const std::string& message) {
  const auto it = state_lines_.find(state);
  if (it != state_lines_.end() && !it->second.empty()) log_state(state, message);
}

void RunLog::write(const std::string& message) {
  const std::string timestamp = format_log_timestamp(clock_.now());
  // A windowless build has no standard output; writing there is then a harmless no-op.
  std::printf("%s %s\n", timestamp.c_str(), message.c_str());
  std::fflush(stdout);
  const std::string entry = format_log_entry(timestamp, message);
  const std::uint64_t size = platform::shared_file_size(file_).value_or(0);
  if (size > 0 && size + entry.size() > rotate_bytes_ && clock_.steady() >= next_rotation_try_) {
    if (platform::replace_file(file_, rotated_)) {
      std::string head;
      for (const auto& [state, line] : state_lines_) {
        if (!line.empty()) head += format_log_entry(timestamp, line);
      }
      platform::append_shared_file(file_, head + entry);
      return;
    }
    next_rotation_try_ = clock_.steady() + kRotationRetrySeconds;
  }
  platform::append_shared_file(file_, entry);
}

void write_pid_file(const std::filesystem::path& file, std::uint32_t pid) {
  platform::write_shared_file(file, std::to_string(pid));
}

}  // namespace quelora
