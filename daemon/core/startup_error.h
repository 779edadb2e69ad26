// The start-up error file: when the daemon cannot start, the run log stays silent and the
// reason goes to a file beside the executable that the owner can open and the panel shows.
#pragma once

#include <string>

#include "common/paths.h"

namespace quelora {

// Replaces the file with a UTF-8 text (BOM, CR LF): a line that says the start failed, then
// the reason. Failures are ignored.
void report_startup_failure(const SharedFiles& files, const std::string& error);

}  // namespace quelora
