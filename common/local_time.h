// The system clock's seconds as the owner's local calendar and wall time.
#pragma once

#include <ctime>

namespace quelora {

// The local broken-down time of a system-clock time (seconds since the epoch); all zero when
// the system cannot convert it.
std::tm local_time(double system_seconds);

}  // namespace quelora
