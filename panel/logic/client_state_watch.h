// The chat client's state as the running daemon reported it in the run log: what keeps it
// from reading or operating the window (minimised, hidden, elevated, kept out of captures,
// a blank capture, only the login window) and a client that sends with Ctrl+Enter. The
// status monitor passes every piece of new log text through here.
#pragma once

#include <string>

#include "panel/logic/daemon_log_line.h"
#include "panel/logic/log_tail.h"

namespace quelora::panel {

class ClientStateWatch {
 public:
  // New log text, possibly ending inside a line that the next piece completes.
  void feed(const LogChunk& chunk);
  // The daemon is not running: whatever it reported is over.
  void forget();
  // The status words of the state that keeps the daemon from the window; "" when none.
  const std::string& obstacle() const { return obstacle_; }
  // The status words about the send key; "" while Enter sends.
  const std::string& send_key() const { return send_key_; }

 private:
  void message(std::string_view text);

  std::string obstacle_;
  std::string send_key_;
  LogLineSplitter lines_;
};

}  // namespace quelora::panel
