// Following the topmost eligible unread badge when the open conversation needs nothing.
#pragma once

#include "daemon/core/daemon_context.h"
#include "daemon/cycle/cycle_view.h"

namespace quelora {

// A clicked name stays ineligible this long.
inline constexpr double kCandidateCooldownSeconds = 3.0;
// Time the client gets to open the clicked conversation.
inline constexpr double kSwitchSettleSeconds = 0.35;

// The topmost candidate that is not the open conversation and not clicked within the
// cool-down; null when none is left.
const RedBadgeCandidate* first_eligible_candidate(const CycleView& view, const DaemonState& state, double now);

// Clicks the topmost eligible candidate's row and resets the change gate. True when a
// switch was made, so that the cycle runs again at once.
bool switch_to_unread(DaemonContext& ctx, const CycleView& view);

}  // namespace quelora
