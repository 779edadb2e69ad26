// Answering the open whitelisted conversation: close reading, the settle re-read that lets
// a burst join one reply, the signature that takes a text up once, the reply and its send.
#pragma once

#include <string>

#include "daemon/core/daemon_context.h"
#include "daemon/cycle/cycle_view.h"

namespace quelora {

// Wait before the second reading, so that the rest of a burst joins the same reply.
inline constexpr double kSettleSeconds = 1.6;
// A reply kept this long without being sent is dropped: the conversation has moved on.
inline constexpr double kKeptReplySeconds = 10.0 * 60.0;

enum class DispatchResult {
  cycle_ends,       // a text was taken up (or its send refused) now: nothing else happens this cycle
  nothing_pending,  // no pending text, one taken up before, a contact the owner took over, or
                    // a kept reply not sent again: unread switching follows
};

// The stored signature of a taken-up text for a contact.
std::string make_signature(const std::string& contact, const std::string& joined_text);

// Runs only when view.current_active_target is set.
DispatchResult dispatch_reply(DaemonContext& ctx, const CycleView& view);

}  // namespace quelora
