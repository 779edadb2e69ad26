// The daemon's run log: one timestamped UTF-8 line per event, CR LF, opened per entry.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace quelora {

class RunLog {
 public:
  RunLog(std::filesystem::path file, platform::Clock& clock, bool echo_to_stdout);
  // Never fails: an entry that cannot be written is lost.
  void log(const std::string& message);

 private:
  std::filesystem::path file_;
  platform::Clock& clock_;
  bool echo_to_stdout_;
};

// "[%Y-%m-%d %H:%M:%S] " for the given system-clock seconds, in local time.
std::string format_log_timestamp(double system_seconds);

}  // namespace quelora
