// Finding the chat client's main window among the top-level windows.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace quelora {

// The chat client's main window; handle 0 and no version when none was found.
struct ClientWindow {
  platform::WindowHandle handle = 0;
  std::optional<int> version;  // major version, 3 or 4
  // No main window, but the client's login window is open (handle 0, its version).
  bool login_only = false;
  friend bool operator==(const ClientWindow&, const ClientWindow&) = default;
};

// Binds the calling thread to the interactive desktop "Default"; never fails.
void ensure_default_desktop(platform::WindowSystem& windows);

// Enumerates afresh on every call (no handle is cached). Windows of the client's own
// executables only; among its main windows a shown one before a hidden one, then the larger,
// then the first met. A window titled "Weixin" is the client's shell window, hidden by every
// lookup, only while the same process has another main window: an English client titles its
// main window so. The window returned is never hidden.
ClientWindow get_wechat_hwnd(platform::WindowSystem& windows);

}  // namespace quelora
