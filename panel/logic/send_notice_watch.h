// What the daemon said of its sends that the owner should see at a glance on the status
// line: a reply that may have reached the wrong conversation (for the two minutes it can
// still be recalled in) and a contact the owner took over (until the pause ends). Followed
// through the run log, matched only at the start of the daemon's own lines.
#pragma once

#include <string>
#include <vector>

#include "panel/logic/daemon_log_line.h"
#include "panel/logic/log_tail.h"

namespace quelora::panel {

class SendNoticeWatch {
 public:
  // New log text, possibly ending mid-line, read when the system clock showed `wall` and
  // the monotonic one `steady` (seconds); a notice lasts by the latter.
  void feed(const LogChunk& chunk, double wall, double steady);
  // The daemon is not running: its notices are over.
  void forget();
  // The newest notice still current at the monotonic time `steady`; "" when there is none.
  std::string notice(double steady) const;

 private:
  struct Notice {
    std::string text;
    double until = 0.0;  // monotonic
  };
  std::vector<Notice> notices_;  // oldest first
  LogLineSplitter lines_;
};

}  // namespace quelora::panel
