// Finding the chat client's main window among the top-level windows.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace quelora {

// The chat client's main window; handle 0 and no version when none was found.
struct ClientWindow {
  platform::WindowHandle handle = 0;
  std::optional<int> version;  // major version, 3 or 4
  friend bool operator==(const ClientWindow&, const ClientWindow&) = default;
};

// Binds the calling thread to the interactive desktop "Default"; never fails.
void ensure_default_desktop(platform::WindowSystem& windows);

// Enumerates afresh on every call (no handle is cached) and hides every shell window
// titled "Weixin" that it meets.
ClientWindow get_wechat_hwnd(platform::WindowSystem& windows);

}  // namespace quelora
