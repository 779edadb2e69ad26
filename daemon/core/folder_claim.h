// One daemon per folder: the daemon takes the folder's mutex before anything else, and a
// second one started there leaves without touching the run log.
#pragma once

#include "common/paths.h"
#include "platform/platform.h"

namespace quelora {

// How long a start waits for the folder's mutex: a restart from the panel launches the new
// daemon a moment after terminating the old one, which may not have ended yet.
inline constexpr double kFolderClaimWaitSeconds = 3.0;

// Takes the folder's daemon mutex. When another daemon still holds it after the wait, the
// reason is written to the start-up error file and the claim says held_elsewhere. A system
// without the mutex lets the daemon run, as it did before there was one.
platform::MutexClaim claim_daemon_folder(platform::NamedMutexes& mutexes, platform::Clock& clock,
                                         const SharedFiles& files);

}  // namespace quelora
