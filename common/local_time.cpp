/*
 * Turns fractional epoch seconds into local calendar time.
 */
#include "common/local_time.h"

#include <cmath>

namespace quelora {

std::tm local_time(double system_seconds) {
  // Floor also rounds times before the epoch down: -0.5 becomes -1, where a plain cast gives 0.
  const std::time_t seconds = static_cast<std::time_t>(std::floor(system_seconds));
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &seconds) != 0) return std::tm{};
#else
  if (localtime_r(&seconds, &local) == nullptr) return std::tm{};
#endif
  return local;
}

}  // namespace quelora
