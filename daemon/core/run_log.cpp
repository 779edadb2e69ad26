#include "daemon/core/run_log.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/shared_file.h"

namespace quelora {

RunLog::RunLog(std::filesystem::path file, platform::Clock& clock) : file_(std::move(file)), clock_(clock) {}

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

void RunLog::log(const std::string& message) {
  const std::string timestamp = format_log_timestamp(clock_.now());
  // A windowless build has no standard output; writing there is then a harmless no-op.
  std::printf("%s %s\n", timestamp.c_str(), message.c_str());
  std::fflush(stdout);
  const std::string entry = format_log_entry(timestamp, message);
  platform::append_shared_file(file_, entry);
}

void write_pid_file(const std::filesystem::path& file, std::uint32_t pid) {
  platform::write_shared_file(file, std::to_string(pid));
}

}  // namespace quelora
