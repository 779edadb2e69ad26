#include "platform/sim/sim_clipboard.h"

namespace quelora::platform::sim {

std::optional<std::string> SimClipboard::text() {
  ++read_attempts_;
  if (busy_reads_ > 0) {
    --busy_reads_;
    return std::nullopt;
  }
  return contents_;
}

bool SimClipboard::set_text(const std::string& utf8) {
  ++write_attempts_;
  if (busy_writes_ > 0) {
    --busy_writes_;
    return false;
  }
  contents_ = utf8;
  writes_.push_back(utf8);
  return true;
}

}  // namespace quelora::platform::sim
