// One scan-and-reply cycle on the chat client's window.
#pragma once

#include "daemon/core/daemon_context.h"
#include "platform/platform.h"

namespace quelora {

// Unread switches followed by an immediate re-run within one call. Each switch is still
// followed by its re-run up to this many times; the switch after that ends the call into
// the main loop's pause, so badges that never clear cannot hold the daemon in a chain.
inline constexpr int kMaxConsecutiveReruns = 5;

enum class CycleEnd {
  done,      // the main loop pauses next
  switched,  // an unread conversation was clicked: run again at once
};

// One pass through the cycle without its re-run.
CycleEnd run_scan_cycle_once(DaemonContext& ctx, platform::WindowHandle hwnd);

// Captures, gates, reads and arbitrates; answers the open conversation or follows an
// unread badge, and after a switch runs again (a loop, at most kMaxConsecutiveReruns
// re-runs). Errors are not caught: they reach the main loop's failure pause.
void scan_and_reply_wechat(DaemonContext& ctx, platform::WindowHandle hwnd);

}  // namespace quelora
