// The settings that keep the daemon from interrupting the owner: each key with its default
// and the largest value it takes (0 is the smallest and switches the behaviour off). The
// daemon reads them; the panel shows and saves them.
#pragma once

namespace quelora {

struct OwnerPresenceKey {
  const char* key;
  double fallback;
  double max;
};

// Idle seconds needed before the daemon clicks or types.
inline constexpr OwnerPresenceKey kOwnerQuietSeconds{"owner_quiet_seconds", 1.5, 60.0};
// Longest wait for that idle time; then the action is left for a later cycle.
inline constexpr OwnerPresenceKey kOwnerWaitMaxSeconds{"owner_wait_max_seconds", 20.0, 600.0};
// Away mode: replies only after the owner has been idle this many minutes.
inline constexpr OwnerPresenceKey kReplyOnlyWhenAwayMinutes{"reply_only_when_away_minutes", 0.0, 24.0 * 60.0};
// After the owner answers a contact by hand, that contact is left to the owner this long.
inline constexpr OwnerPresenceKey kOwnerTakeoverMinutes{"owner_takeover_minutes", 10.0, 24.0 * 60.0};

struct OwnerPresenceSettings {
  double owner_quiet_seconds = kOwnerQuietSeconds.fallback;       // idle time needed before acting; 0 = do not wait
  double owner_wait_max_seconds = kOwnerWaitMaxSeconds.fallback;  // longest wait for that idle time
  double reply_only_when_away_minutes = kReplyOnlyWhenAwayMinutes.fallback;  // away mode; 0 = off
  double owner_takeover_minutes = kOwnerTakeoverMinutes.fallback;  // pause after a hand answer; 0 = off
};

}  // namespace quelora
