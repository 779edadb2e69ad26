// The daemon's run log: one timestamped UTF-8 line per event, CR LF, opened per entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace quelora {

class RunLog {
 public:
  RunLog(std::filesystem::path file, platform::Clock& clock);
  // Never fails: an entry that cannot be written is lost.
  void log(const std::string& message);

 private:
  std::filesystem::path file_;
  platform::Clock& clock_;
};

// "[%Y-%m-%d %H:%M:%S]" for the given system-clock seconds, in local time.
std::string format_log_timestamp(double system_seconds);

// The entry as written to the file: line breaks inside the message become CR LF too.
std::string format_log_entry(const std::string& timestamp, const std::string& message);

// The PID file: decimal digits only, no line end. Failures are ignored.
void write_pid_file(const std::filesystem::path& file, std::uint32_t pid);

}  // namespace quelora
