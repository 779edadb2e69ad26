#include "panel/logic/session_lock_watch.h"

#include "common/session_lock_lines.h"
#include "panel/logic/daemon_log_line.h"

namespace quelora::panel {

void SessionLockWatch::feed(const LogChunk& chunk) {
  if (chunk.restarted) lines_.reset();
  // Only the whole message counts, so a reply or a contact's text quoting it changes nothing.
  lines_.feed(chunk.text, [this](std::string_view line) {
    const auto message = daemon_message(line);
    if (!message) return;
    if (*message == kSessionLockedLine) locked_ = true;
    if (*message == kSessionUnlockedLine) locked_ = false;
  });
}

void SessionLockWatch::forget() {
  locked_ = false;
  lines_.reset();
}

}  // namespace quelora::panel
