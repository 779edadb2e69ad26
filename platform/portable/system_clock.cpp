/*
 * Reads the standard library's clocks as fractional seconds and sleeps on the calling thread.
 */
#include "platform/portable/system_clock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace quelora::platform {

double SystemClock::now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::steady() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
  // Written as a negation so that NaN returns at once too, like zero, negative and infinite
  // durations.
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace quelora::platform
