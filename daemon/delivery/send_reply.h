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
  not_sent,        // certainly not sent: no Enter was pressed, or our text was still in the box
                   // after it; the reply may be sent later, after fresh proofs
  unconfirmed,     // Enter emptied the box but no new bubble was seen: never sent again
  may_have_gone,   // after Enter the open conversation was another one: never sent again
  owner_answered,  // an own bubble the daemon did not send appeared after the decision
};

// Proves from fresh captures that `target`'s conversation is open (re-opening it from the
// session list and proving the click, or refusing), then per attempt: empty input box,
// title strip, no new own bubble since the decision, foreground, Ctrl+V, title strip
// unchanged, no owner input since Ctrl+V, Enter, foreground handed back, new bubble. Our own
// unsent text left in the proven conversation's box is completed with Enter alone. `decided_strip` is the title strip of the frame the decision
// to answer `target` was made on (an empty image when that frame's title did not name the
// target), `decided_history` that frame's history (nothing when not known). The owner's
// clipboard and foreground window are given back.
SendOutcome send_reply_instant(DaemonContext& ctx, platform::WindowHandle hwnd, const std::string& target,
                               const std::string& final_reply, const Image& decided_strip,
                               const std::optional<HistoryView>& decided_history = std::nullopt);

// The line that says the owner answered `name` by hand and the daemon's reply is dropped.
std::string owner_answered_line(const std::string& name);

// The line that says a reply may have reached the conversation `reached` instead.
std::string may_have_gone_line(const std::string& reached);

}  // namespace quelora
