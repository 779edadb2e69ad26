// Typing one finished reply into a contact's conversation, and checking that it went out.
#pragma once

#include <optional>
#include <string>

#include "common/image.h"
#include "daemon/core/daemon_context.h"
#include "daemon/delivery/outgoing_verify.h"

namespace quelora {

// Wait after the first look for the new bubble before looking again, so that a bubble the
// client paints late is seen before anything is pasted a second time.
inline constexpr double kLateBubbleWait = 1.0;
// The owner's clipboard goes back no sooner than this after our last Ctrl+V unless the
// reply's bubble was seen: a client that handles the paste late still pastes the reply.
inline constexpr double kClipboardHoldAfterPaste = 1.0;

enum class SendOutcome {
  verified,        // the reply's bubble is the history's new lowest message
  refused,         // no key was pressed: the reply may be sent later, after fresh proofs
  unverified,      // keys were pressed but no new bubble was seen: it is never sent again
  owner_answered,  // an own bubble the daemon did not send appeared after the decision
};

// Proves from fresh captures that `target`'s conversation is open (re-opening it from the
// session list and proving the click, or refusing), then per attempt: empty input box,
// title strip, no new own bubble since the decision, foreground, Ctrl+V, title strip
// unchanged, Enter, new bubble. `decided_strip` is the title strip of the frame the decision
// to answer `target` was made on (an empty image when that frame's title did not name the
// target), `decided_history` that frame's history (nothing when not known). The owner's
// clipboard and foreground window are given back.
SendOutcome send_reply_instant(DaemonContext& ctx, platform::WindowHandle hwnd, const std::string& target,
                               const std::string& final_reply, const Image& decided_strip,
                               const std::optional<HistoryView>& decided_history = std::nullopt);

// The line that says the owner answered `name` by hand and the daemon's reply is dropped.
std::string owner_answered_line(const std::string& name);

}  // namespace quelora
