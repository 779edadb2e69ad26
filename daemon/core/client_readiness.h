// Whether the chat client can be read and operated this cycle, and what keeps it from that,
// each state named in the run log once when it begins (the panel's status reads it there).
#pragma once

#include "clientwin/window_locator.h"
#include "daemon/core/daemon_context.h"

namespace quelora {

// False when there is no main window or the window cannot be read or operated now
// (minimised, hidden, elevated, kept out of captures); the cycle is then skipped.
bool client_ready_for_cycle(DaemonContext& ctx, const ClientWindow& client);

// After a cycle: whether its capture showed anything (a black or single-colour frame does not).
void note_cycle_frame(DaemonContext& ctx);

}  // namespace quelora
