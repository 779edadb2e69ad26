// The status monitor thread and the GUI side that applies its results. Results cross as
// posted messages carrying a heap copy; a message posted after the window is gone is dropped.
#include <memory>
#include <thread>

#include "clientwin/window_locator.h"
#include "panel/win32/control_ids.h"
#include "panel/win32/panel_window.h"
#include "panel/win32/widgets.h"
#include "platform/win32/processes.h"
#include "platform/win32/window_system.h"

namespace quelora::panel::win32 {
namespace {

COLORREF colour_ref(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// True when the label's text changed (the strip is then divided anew).
bool set_status(QueloraBotGUI& gui, int id, const StatusLine& line) {
  HWND label = gui.at(id);
  gui.label_colours[label] = colour_ref(line.color);
  InvalidateRect(label, nullptr, TRUE);
  if (get_text(label) == line.text) return false;
  set_text(label, line.text);
  return true;
}

// Runs on the monitor thread with system objects of its own; shares only `state`.
void run_monitor(std::shared_ptr<SharedMonitorState> state, HWND window) {
  platform::win32::Win32WindowSystem windows;
  platform::win32::Win32Processes processes;
  platform::SystemClock clock;
  MonitorContext context{[&windows] {
                           ensure_default_desktop(windows);
                           return get_wechat_hwnd(windows);
                         },
                         processes,
                         clock,
                         state->files,
                         state->tail,
                         state->start_attempt,
                         state->is_monitoring};
  monitor_loop(context, [window](PollResult result) {
    auto copy = std::make_unique<PollResult>(std::move(result));
    if (PostMessageW(window, kMonitorResultMessage, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
  });
}

}  // namespace

void start_background_monitors(QueloraBotGUI& gui) { std::thread(run_monitor, gui.monitor, gui.window).detach(); }

void update_ui_state(QueloraBotGUI& gui, const PollResult& result) {
  const bool wx_changed = set_status(gui, ids::lbl_wx_status, result.wx);
  const bool bot_changed = set_status(gui, ids::lbl_bot_status, result.bot);
  if (wx_changed || bot_changed) layout_status_strip(gui);
  HWND log = gui.at(ids::txt_log);
  if (result.logs.restarted) set_text(log, "");
  if (!result.logs.text.empty()) append_multiline_text(log, result.logs.text);
  // A daemon that failed after the start box was closed: its reason, once per start.
  if (result.startup_error && !gui.monitor->start_attempt.error_reported.exchange(true)) {
    show_notice(gui.window, startup_error_notice(*result.startup_error));
  }
}

}  // namespace quelora::panel::win32
