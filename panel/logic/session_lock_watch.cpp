#include "panel/logic/session_lock_watch.h"

#include "common/session_lock_lines.h"

namespace quelora::panel {

namespace {

// A log without line ends must not make the kept piece grow for ever; the lines looked for
// are far shorter.
constexpr std::size_t kMaxPartialLine = 4096;

}  // namespace

void SessionLockWatch::feed(const LogChunk& chunk) {
  if (chunk.restarted) partial_line_.clear();
  const std::string text = partial_line_ + chunk.text;
  const std::size_t line_end = text.rfind('\n');
  partial_line_ = line_end == std::string::npos ? text : text.substr(line_end + 1);
  if (partial_line_.size() > kMaxPartialLine) partial_line_.erase(0, partial_line_.size() - kMaxPartialLine);
  if (line_end == std::string::npos) return;
  // The later of the two lines in the complete text tells the state.
  const std::size_t locked_at = text.rfind(kSessionLockedLine, line_end);
  const std::size_t unlocked_at = text.rfind(kSessionUnlockedLine, line_end);
  if (locked_at == std::string::npos && unlocked_at == std::string::npos) return;
  locked_ = unlocked_at == std::string::npos || (locked_at != std::string::npos && locked_at > unlocked_at);
}

void SessionLockWatch::forget() {
  locked_ = false;
  partial_line_.clear();
}

}  // namespace quelora::panel
