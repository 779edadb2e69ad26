// The owner's quiet hours as the cycle meets them.
#pragma once

#include "daemon/core/daemon_context.h"
#include "daemon/core/daemon_settings.h"

namespace quelora {

// True while the local wall time lies in one of the owner's quiet windows: the cycle then
// captures, reads and sends nothing. Entering and leaving are logged once each; leaving has
// every contact's pending text looked at afresh, so that what came in meanwhile is checked
// for its age before it is answered.
bool inside_quiet_hours(DaemonContext& ctx, const DaemonSettings& settings);

}  // namespace quelora
