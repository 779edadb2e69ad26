// Whether the running daemon has reported a locked Windows session: it writes one run-log
// line when the session locks and one when it unlocks, and the status monitor passes every
// piece of new log text through here.
#pragma once

#include "panel/logic/daemon_log_line.h"
#include "panel/logic/log_tail.h"

namespace quelora::panel {

class SessionLockWatch {
 public:
  // New log text, possibly ending inside a line that the next piece completes.
  void feed(const LogChunk& chunk);
  // The daemon is not running: whatever it reported is over.
  void forget();
  bool locked() const { return locked_; }

 private:
  bool locked_ = false;
  LogLineSplitter lines_;
};

}  // namespace quelora::panel
