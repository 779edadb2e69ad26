// Virtual time: a sleep advances the clock at once and runs what was scheduled meanwhile.
#pragma once

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimClock final : public Clock {
 public:
  // 2026-12-15 08:00:00 UTC, so that timestamps look like real ones.
  static constexpr double start_time = 1797321600.0;

  double now() override { return now_; }
  void sleep(double seconds) override;
  // Lets time pass as work that takes time does (a capture, an OCR pass), running what was
  // scheduled meanwhile, without counting as a sleep.
  void pass(double seconds);

  // Runs `action` once the virtual time reaches `at` (during a sleep that passes it).
  void schedule(double at, std::function<void()> action);
  // Same, `delay` seconds from now.
  void schedule_in(double delay, std::function<void()> action) { schedule(now_ + delay, std::move(action)); }

  // Every sleep requested, in order.
  const std::vector<double>& sleeps() const { return sleeps_; }
  // The virtual time that all sleeps together let pass.
  double total_slept() const;

 private:
  struct Event {
    double at;
    std::function<void()> action;
  };
  double now_ = start_time;
  std::vector<double> sleeps_;
  std::vector<Event> events_;  // in the order scheduled
};

}  // namespace quelora::platform::sim
