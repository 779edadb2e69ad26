// The real clock: system time for timestamps, the monotonic clock for durations, a real sleep.
#pragma once

#include "platform/platform.h"

namespace quelora::platform {

class SystemClock final : public Clock {
 public:
  double now() override;
  double steady() override;
  void sleep(double seconds) override;
};

}  // namespace quelora::platform
