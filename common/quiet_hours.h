// Quiet hours: the owner's daily windows ("23:00-07:30", one may cross midnight) in which the
// daemon captures, reads and sends nothing. Read by the daemon, shown and saved by the panel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/owner_presence_settings.h"

namespace quelora {

inline constexpr const char* kQuietHoursKey = "quiet_hours";
// After a start or a quiet window, a pending text whose newest time label is older than this
// many minutes is taken as seen and left unanswered; 0 = off. At most a week.
inline constexpr OwnerPresenceKey kStaleAfterMinutes{"stale_after_minutes", 0.0, 7.0 * 24.0 * 60.0};

// Minutes after local midnight: the window holds `start` up to, not including, `end`; a
// window whose end comes before its start runs over midnight.
struct QuietWindow {
  int start = 0;
  int end = 0;
  bool contains(int minute_of_day) const;
  friend bool operator==(const QuietWindow&, const QuietWindow&) = default;
};

// "HH:MM-HH:MM" (blanks around the parts allowed, one-digit hours too, "24:00" as an end);
// nothing for any other text and for a window that starts where it ends, which could mean
// never or all day.
std::optional<QuietWindow> parse_quiet_window(std::string_view text);

// "23:00-07:30".
std::string format_quiet_window(const QuietWindow& window);

// The window holding the minute, if any.
std::optional<QuietWindow> quiet_window_at(const std::vector<QuietWindow>& windows, int minute_of_day);

// Minutes after local midnight of a system-clock time (seconds since the epoch).
int local_minute_of_day(double system_seconds);

}  // namespace quelora
