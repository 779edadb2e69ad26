/*
 * Scales raw performance-counter ticks by their frequency into timestamp text.
 */
#include "tests/wine/chat_client/timeline_clock.h"

#include <windows.h>

#include <cstdio>

namespace quelora::testclient {

std::string counter_ms() {
  LARGE_INTEGER now{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  char text[32];
  // Floating point keeps the fraction: 123456789 ticks at 10000000 per second give "12345.679".
  std::snprintf(text, sizeof text, "%.3f", 1000.0 * static_cast<double>(now.QuadPart) / frequency.QuadPart);
  return text;
}

}  // namespace quelora::testclient
