// Typing one finished reply into a contact's conversation, and checking that it went out.
#pragma once

#include <string>

#include "daemon/core/daemon_context.h"

namespace quelora {

// Makes sure from a fresh capture that `target`'s conversation is open (re-opening it
// from the session list, or refusing to send when it is not listed), pastes the reply
// and presses Enter, and verifies the new green bubble, with one further attempt. The
// user's clipboard text and foreground window are given back. True when verified.
bool send_reply_instant(DaemonContext& ctx, platform::WindowHandle hwnd, const std::string& target,
                        const std::string& final_reply);

}  // namespace quelora
