// The three ways the daemon touches the chat client: a posted click, a clipboard write
// and the paste-and-Enter keystroke block. None moves the mouse cursor, and the client
// is in the foreground only inside the keystroke block.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quelora {

// A left click at a point of the window's client area (capture pixels); coordinates are
// truncated toward zero. Button down, 0.02 s, button up, 0.03 s.
void post_click_client_point(platform::Platform& os, platform::WindowHandle hwnd, double client_x, double client_y);

// Writes the text as Unicode text; up to `retries` attempts with `delay` seconds after
// each failed one but the last. True on the first successful write.
bool safe_clipboard_copy(platform::Platform& os, const std::string& text, int retries = 3, double delay = 0.03);

// Ctrl+V then Enter into the client, which must already hold the focus in its input box.
// The foreground goes back to `user_orig_hwnd` (0 for none) and the client to the bottom
// of the z-order when another window had the foreground; every thread attachment made
// here is undone before returning, on every path.
void inject_paste_and_enter(platform::Platform& os, platform::WindowHandle hwnd, platform::WindowHandle user_orig_hwnd);

}  // namespace quelora
