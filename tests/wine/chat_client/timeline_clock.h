// The clock of the test chat client's timeline, shared with the other test programs that note
// moments to compare with it: every process on the machine reads the same performance counter.
#pragma once

#include <string>

namespace quelora::testclient {

// Milliseconds of the performance counter, with a thousandth ("12345.678").
std::string counter_ms();

}  // namespace quelora::testclient
