/*
 * Keeps two separate tallies: the ends in a row set the delay, and the recorded restart times set
 * the daily limit. Planning counts the end but not the restart, so the caller has to record each
 * restart it makes.
 */
#include "panel/logic/restart_backoff.h"

#include <algorithm>
#include <cmath>

namespace quelora::panel {

std::optional<double> RestartBackoff::plan(double now, double ran_seconds) {
  if (ran_seconds >= kSteadyRunSeconds) ends_in_a_row_ = 0;
  ++ends_in_a_row_;
  if (restarts_within_day(now) >= kMostRestartsPerDay) return std::nullopt;
  // Capped before the power, so a long run of ends cannot overflow it.
  const int doublings = std::min(ends_in_a_row_ - 1, 16);
  // Ends one to seven give 5, 10, 20, 40, 80, 160 and 300 seconds, the last cut down from 320.
  return now + std::min(kFirstRestartDelaySeconds * std::pow(2.0, doublings), kLongestRestartDelaySeconds);
}

void RestartBackoff::record_restart(double now) {
  while (!restarts_.empty() && now - restarts_.front() >= kRestartWindowSeconds) restarts_.pop_front();
  restarts_.push_back(now);
}

int RestartBackoff::restarts_within_day(double now) const {
  return static_cast<int>(
      std::count_if(restarts_.begin(), restarts_.end(), [now](double at) { return now - at < kRestartWindowSeconds; }));
}

void RestartBackoff::start_over() { ends_in_a_row_ = 0; }

}  // namespace quelora::panel
