/*
 * Toggles a window between the desktop and a far off-screen spot, judging by where the window is
 * now and keeping no flag of its own. Parking stores a rectangle worth returning to under
 * saved_window_rect before it moves the window; recalling reads that rectangle back and corrects
 * it for the screen. The toggle turns an exception into an error notice, while the close hook
 * swallows it and uses the stored rectangle uncorrected.
 */
#include "panel/logic/parking.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace quelora::panel {
namespace {

constexpr int kParkedPosition = -3000;
// A window dragged up to 500 pixels past the left or top edge still counts as on the desktop, so
// the toggle parks it; the parked position lies well beyond this limit.
constexpr int kOffscreenLimit = -500;
constexpr int kRecallMargin = 200;
constexpr int kCentredMinimum = 50;
const WindowBox kFallbackRect{100, 100, 1100, 750};

WindowBox box_of(const Rect& rect) { return {rect.left, rect.top, rect.width(), rect.height()}; }

std::optional<WindowBox> plausible(const std::optional<Rect>& rect) {
  if (!rect || !is_plausible(box_of(*rect))) return std::nullopt;
  return box_of(*rect);
}

void place(platform::WindowSystem& windows, platform::WindowHandle hwnd, const WindowBox& box) {
  // Restoring comes first, so the move and the new size apply to a normal window and not to a
  // minimised one.
  windows.show(hwnd, platform::ShowCommand::restore);
  windows.move_window(hwnd, box.left, box.top, box.width, box.height);
}

void remember(ParkingContext& context, const WindowBox& box) {
  context.settings["saved_window_rect"] = {box.left, box.top, box.width, box.height};
  context.save_config();
}

ToggleOutcome recall(ParkingContext& context, platform::WindowHandle hwnd) {
  const auto box = recall_position(saved_window_rect(context.settings), context.screen);
  place(context.windows, hwnd, box);
  return {{NoticeIcon::information, "已召回",
           "🖥️ 微信窗口已成功还原到您设定的桌面位置！\n坐标: (" + std::to_string(box.left) + ", " +
               std::to_string(box.top) + ")，尺寸: " + std::to_string(box.width) + "x" + std::to_string(box.height)},
          kHideButtonText};
}

ToggleOutcome park(ParkingContext& context, platform::WindowHandle hwnd, const Rect& rect, bool minimised) {
  if (!minimised) {
    // The toggle passes an unminimised window here only when its left and top are at least -500,
    // so just the size is left to check. A smaller window leaves the earlier record as it was.
    if (rect.width() >= 400 && rect.height() >= 300) remember(context, box_of(rect));
  } else if (const auto normal = get_wechat_normal_rect(context.windows, hwnd)) {
    // A minimised window's current rectangle is not its desktop place, so the normal one is
    // stored, and only if plausible: one at -3000 would replace the real place with the parked
    // one.
    remember(context, *normal);
  }
  // Read after the step above, so the parked window keeps the size just stored. A malformed value
  // throws here, before the window has moved.
  const auto saved = saved_window_rect(context.settings);
  place(context.windows, hwnd, {kParkedPosition, kParkedPosition, saved.width, saved.height});
  return {{NoticeIcon::information, "已隐藏",
           "👻 微信已成功记录当前位置大小，并移入离屏隐形空间！\n\n您的桌面已彻底隐形不占空间，AI 守护进程依然在后台全速秒回。\n"
           "随时可点击此按钮召回微信。"},
          kRecallButtonText};
}

}  // namespace

bool is_plausible(const WindowBox& box) {
  return box.width >= 400 && box.height >= 300 && box.left >= kOffscreenLimit && box.top >= kOffscreenLimit;
}

bool is_offscreen(const Rect& rect) { return rect.left < kOffscreenLimit || rect.top < kOffscreenLimit; }

std::optional<WindowBox> get_wechat_normal_rect(platform::WindowSystem& windows, platform::WindowHandle hwnd) {
  if (auto box = plausible(windows.normal_rect(hwnd))) return box;
  return plausible(windows.window_rect(hwnd));
}

WindowBox saved_window_rect(const Settings& settings) {
  if (!settings.contains("saved_window_rect")) return kFallbackRect;
  const auto& value = settings.at("saved_window_rect");
  if (!value.is_array() || value.size() != 4 ||
      !std::all_of(value.begin(), value.end(), [](const Settings& n) { return n.is_number_integer(); })) {
    throw std::runtime_error("saved_window_rect is not a list of four whole numbers");
  }
  return {value[0].get<int>(), value[1].get<int>(), value[2].get<int>(), value[3].get<int>()};
}

// On a 1920x1080 screen a saved left of 1800 is past 1720, so an 1100x750 window goes to
// (1920-1100)/2 = 410 and (1080-750)/2 = 165. A window wider than the screen would centre at a
// negative left, hence the minimum of 50.
WindowBox recall_position(const WindowBox& saved, const ScreenSize& screen) {
  const bool off_screen = saved.left < 0 || saved.left > screen.width - kRecallMargin || saved.top < 0 ||
                          saved.top > screen.height - kRecallMargin;
  if (!off_screen) return saved;
  // Integer division truncates toward zero, as the centring asks.
  return {std::max(kCentredMinimum, (screen.width - saved.width) / 2),
          std::max(kCentredMinimum, (screen.height - saved.height) / 2), saved.width, saved.height};
}

ToggleOutcome toggle_offscreen_wechat(ParkingContext& context, platform::WindowHandle hwnd) {
  if (hwnd == 0) return {{NoticeIcon::warning, "提示", "未检测到微信窗口！请先打开微信。"}, std::nullopt};
  try {
    const auto rect = context.windows.window_rect(hwnd);
    if (!rect) throw std::runtime_error("the window rectangle cannot be read");
    const bool minimised = context.windows.is_iconic(hwnd);
    // Windows places minimised windows far off-screen, so without the first test a merely
    // minimised window would be taken for a parked one.
    if (!minimised && is_offscreen(*rect)) return recall(context, hwnd);
    return park(context, hwnd, *rect, minimised);
  } catch (const std::exception& e) {
    return {{NoticeIcon::error, "错误", std::string("切换离屏状态失败: ") + e.what()}, std::nullopt};
  }
}

void recall_on_close(platform::WindowSystem& windows, const Settings& settings, platform::WindowHandle hwnd) {
  if (hwnd == 0) return;
  try {
    const auto rect = windows.window_rect(hwnd);
    if (rect && is_offscreen(*rect)) place(windows, hwnd, saved_window_rect(settings));
  } catch (const std::exception&) {
    // The panel always closes.
  }
}

}  // namespace quelora::panel
