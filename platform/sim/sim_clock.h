// Virtual time: a sleep advances the clock at once and runs what was scheduled meanwhile.
// The wall clock can be set back or forward on its own, as the owner or a time service
// would set it, while the monotonic one keeps going.
#pragma once

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimClock final : public Clock {
 public:
  // 2026-12-15 08:00:00 UTC, so that timestamps look like real ones.
  static constexpr double start_time = 1797321600.0;

  double now() override { return steady_ + wall_offset_; }
  // Starts at 0, far from now(), so that a duration taken across the two shows.
  double steady() override { return steady_; }
  void sleep(double seconds) override;
  // Lets time pass as work that takes time does (a capture, an OCR pass), running what was
  // scheduled meanwhile, without counting as a sleep.
  void pass(double seconds);
  // Sets the wall clock `seconds` forward (back when negative); steady() and what was
  // scheduled stay where they are.
  void step_wall(double seconds) { wall_offset_ += seconds; }

  // Runs `action` once `delay` seconds have passed (during a sleep that passes that moment).
  void schedule_in(double delay, std::function<void()> action) { events_.push_back({steady_ + delay, std::move(action)}); }

  // Every sleep requested, in order.
  const std::vector<double>& sleeps() const { return sleeps_; }
  // When each of them began, on the wall clock as the desktop's other records.
  const std::vector<double>& sleep_starts() const { return sleep_starts_; }
  // The virtual time that all sleeps together let pass.
  double total_slept() const;

 private:
  struct Event {
    double at;  // steady time
    std::function<void()> action;
  };
  double steady_ = 0.0;
  double wall_offset_ = start_time;
  std::vector<double> sleeps_;
  std::vector<double> sleep_starts_;
  std::vector<Event> events_;  // in the order scheduled
};

}  // namespace quelora::platform::sim
