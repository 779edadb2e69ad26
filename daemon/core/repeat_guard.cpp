/*
 * Remembers, per contact and kind, the current state and the lines already logged under it.
 */
#include "daemon/core/repeat_guard.h"

namespace quelora {

void RepeatGuard::say(RunLog& log, const std::string& contact, RepeatKind kind, const std::string& state,
                      const std::string& line) {
  Said& said = said_[{contact, kind}];
  if (said.state != state) {
    said.state = state;
    said.lines.clear();
  }
  // insert reports false in second when the set already holds the line.
  if (!said.lines.insert(line).second) return;
  log.log(line);
}

void RepeatGuard::end(const std::string& contact, RepeatKind kind) { said_.erase({contact, kind}); }

}  // namespace quelora
