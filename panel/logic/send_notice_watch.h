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
  // New log text read at `now` (system-clock seconds), possibly ending mid-line.
  void feed(const LogChunk& chunk, double now);
  // The daemon is not running: its notices are over.
  void forget();
  // The newest notice still current at `now`; "" when there is none.
  std::string notice(double now) const;

 private:
  struct Notice {
    std::string text;
    double until = 0.0;
  };
  std::vector<Notice> notices_;  // oldest first
  LogLineSplitter lines_;
};

}  // namespace quelora::panel
