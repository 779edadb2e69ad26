// The daemon's reading of the settings file: every key it acts on with a typed fallback,
// and a plain-words warning for every value it could not use. A hand-edited file never
// stops the daemon, and a doubtful value never lets it do more than the owner allowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/memory_settings.h"
#include "common/owner_presence_settings.h"
#include "common/quiet_hours.h"
#include "common/settings.h"
#include "daemon/core/daemon_context.h"

namespace quelora {

// The pause when `check_interval_seconds` is absent or unusable.
inline constexpr double kDefaultPauseSeconds = 2.0;
// The longest pause between cycles; a larger value is taken as this. It also keeps the
// pause far inside what the platform's sleep can hold.
inline constexpr double kMaxPauseSeconds = 3600.0;

struct DaemonSettings {
  bool whitelist_mode = true;
  std::vector<std::string> whitelist;
  std::vector<std::string> blacklist;
  // Off when either list is malformed: a badge is then never followed, so no conversation
  // the owner left out is opened (and so marked read).
  bool follow_unread_badges = true;
  bool include_prefix = false;
  std::string reply_prefix;
  double pause_seconds = kDefaultPauseSeconds;
  OwnerPresenceSettings owner_presence;
  // Daily windows in which nothing is captured, read or sent; the usable entries only.
  std::vector<QuietWindow> quiet_hours;
  // A text first seen after a start or a quiet window, older than this, is not answered; 0 = off.
  double stale_after_minutes = kStaleAfterMinutes.fallback;
  // Keep the conversation memory in the memory file across restarts.
  bool remember_across_restarts = false;
  // The owner's clears of the memory so far; a change forgets every conversation.
  std::int64_t memory_clear_count = 0;
  // One line per unusable value, and one when no service key is set.
  std::vector<std::string> warnings;

  // What is put in front of every reply.
  std::string prefix_in_use() const { return include_prefix ? reply_prefix : std::string(); }
};

// Never throws; a top level that is not an object gives no whitelist and no badge to follow.
DaemonSettings read_daemon_settings(const Settings& settings);

// Reads the file afresh and logs each warning when it first appears: a warning that stays
// is not repeated, one that went away and comes back is logged again.
DaemonSettings load_daemon_settings(DaemonContext& ctx);

}  // namespace quelora
