// Parking the chat client's main window far off-screen and bringing it back to its
// remembered rectangle ("saved_window_rect": left, top, width, height).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/settings.h"
#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

inline constexpr const char* kHideButtonText = "👻 隐藏微信至离屏";
inline constexpr const char* kRecallButtonText = "🖥️ 召唤微信回桌面";

struct WindowBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowBox&, const WindowBox&) = default;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// A rectangle the window could plausibly have on screen.
bool is_plausible(const WindowBox& box);
// Far enough up or left that the window is out of sight.
bool is_offscreen(const Rect& rect);

// The window's plausible normal rectangle: its placement's, else its current one.
std::optional<WindowBox> get_wechat_normal_rect(platform::WindowSystem& windows, platform::WindowHandle hwnd);

// The remembered rectangle, or 100, 100, 1100, 750 when none; throws when the stored
// value is not four whole numbers.
WindowBox saved_window_rect(const Settings& settings);

// Where a recall puts the window: the remembered place, centred on the primary screen
// when that place is off it.
WindowBox recall_position(const WindowBox& saved, const ScreenSize& screen);

struct ParkingContext {
  platform::WindowSystem& windows;
  Settings& settings;
  // Writes the settings; reports its own failure.
  std::function<bool()> save_config;
  ScreenSize screen;
};

struct ToggleOutcome {
  Notice notice;
  std::optional<std::string> button_text;  // set when the button's text changes
};

// Parks the window or brings it back, by where the window is now; hwnd 0 is "no client".
ToggleOutcome toggle_offscreen_wechat(ParkingContext& context, platform::WindowHandle hwnd);

// Close hook: a window out of sight goes back to the remembered rectangle; never fails.
void recall_on_close(platform::WindowSystem& windows, const Settings& settings, platform::WindowHandle hwnd);

}  // namespace quelora::panel
