#include "platform/sim/sim_clock.h"

#include <algorithm>
#include <numeric>

namespace quelora::platform::sim {

void SimClock::sleep(double seconds) {
  sleeps_.push_back(seconds);
  sleep_starts_.push_back(now());
  pass(seconds);
}

void SimClock::pass(double seconds) {
  const double until = steady_ + std::max(0.0, seconds);
  // Events run in time order; an action may schedule more, so look again after each one.
  for (;;) {
    auto due = std::min_element(events_.begin(), events_.end(),
                                [](const Event& a, const Event& b) { return a.at < b.at; });
    if (due == events_.end() || due->at > until) break;
    steady_ = std::max(steady_, due->at);
    const std::function<void()> action = std::move(due->action);
    events_.erase(due);
    action();
  }
  steady_ = until;
}

double SimClock::total_slept() const {
  return std::accumulate(sleeps_.begin(), sleeps_.end(), 0.0, [](double sum, double s) { return sum + std::max(0.0, s); });
}

}  // namespace quelora::platform::sim
