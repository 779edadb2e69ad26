// When the panel restarts a daemon that ended unexpectedly: 5 s after the first end, each
// further end in a row waiting twice as long up to 5 minutes, and at most 5 restarts in any
// 24 hours, so a daemon that cannot run is not started over and over.
#pragma once

#include <deque>
#include <optional>

namespace quelora::panel {

inline constexpr double kFirstRestartDelaySeconds = 5.0;
inline constexpr double kLongestRestartDelaySeconds = 300.0;
inline constexpr int kMostRestartsPerDay = 5;
inline constexpr double kRestartWindowSeconds = 24.0 * 3600.0;
// A daemon that ran this long before it ended starts the delays over from the first.
inline constexpr double kSteadyRunSeconds = 600.0;

class RestartBackoff {
 public:
  // The daemon ended unexpectedly at `now` after running `ran_seconds`: the time of the
  // restart, or nullopt when the restarts of the last 24 hours used up the day's allowance.
  std::optional<double> plan(double now, double ran_seconds);
  // A restart was made at `now`.
  void record_restart(double now);
  // Restarts made in the 24 hours up to `now`.
  int restarts_within_day(double now) const;
  // The owner started or stopped the daemon: the next end waits the first delay again.
  void start_over();

 private:
  int ends_in_a_row_ = 0;
  std::deque<double> restarts_;  // times, oldest first
};

}  // namespace quelora::panel
