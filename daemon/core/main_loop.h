// The daemon's endless loop: find the client, run one cycle, re-read the pause, sleep.
#pragma once

#include <functional>

#include "common/client_state_lines.h"
#include "daemon/core/daemon_context.h"

namespace quelora {

// One scan-and-reply cycle on the client's window.
using ScanCycle = std::function<void(DaemonContext&, platform::WindowHandle)>;

// Pause after an iteration that failed anywhere.
inline constexpr double kFailurePauseSeconds = 2.0;

// The banner; a daemon the panel restarted after an unexpected end (`restart_number` > 0,
// its count within the day) says so in it.
void log_start_banner(RunLog& log, int restart_number = 0);

// One iteration without its sleep, the engine told of the pause; returns the pause to take.
double run_main_loop_iteration(DaemonContext& ctx, const ScanCycle& scan);

// Writes the PID file, logs the banner and loops until the process is terminated.
[[noreturn]] void main_loop(DaemonContext& ctx, const ScanCycle& scan, int restart_number = 0);

}  // namespace quelora
