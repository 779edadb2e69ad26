// The daemon's latest word on the chat service, followed through the run log: an outage
// from the line that starts it to the line that ends it, and the plain words of the last
// service failure until a reply comes through again.
#pragma once

#include <string>
#include <string_view>

#include "panel/logic/daemon_log_line.h"

namespace quelora::panel {

class ServiceNote {
 public:
  // New run-log text, LF line ends, possibly ending mid-line.
  void feed(std::string_view text);
  void reset();
  // The outage and the failure in plain words; "" while the service answers.
  std::string advice() const;

 private:
  void message(std::string_view text);

  LogLineSplitter lines_;
  bool calling_ = false;
  bool failed_ = false;
  bool outage_ = false;
  std::string advice_;
};

}  // namespace quelora::panel
