// The status monitor thread and the GUI side that applies its results. Results cross as
// posted messages carrying a heap copy; a message posted after the window is gone is dropped.
#include <objbase.h>

#include <memory>
#include <thread>

#include "clientwin/window_locator.h"
#include "panel/win32/control_ids.h"
#include "panel/win32/panel_window.h"
#include "panel/win32/widgets.h"
#include "platform/win32/processes.h"
#include "platform/win32/shell.h"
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
  // The shell, which launches the restarts, wants COM on the calling thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  platform::win32::Win32WindowSystem windows;
  platform::win32::Win32Processes processes;
  platform::win32::Win32Shell shell;
  platform::SystemClock clock;
  DaemonControl control{processes, shell, clock, state->files, state->start_attempt};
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
  context.restart_wanted = [&state] { return state->restart_on_exit.load(); };
  context.launch_restart = [&control](int number) { start_bot_unattended(control, number); };
  monitor_loop(context, [window](PollResult result) {
    auto copy = std::make_unique<PollResult>(std::move(result));
    if (PostMessageW(window, kMonitorResultMessage, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
  });
}

void post_log_step(QueloraBotGUI& gui) {
  if (!gui.log_steps.empty() && !gui.log_step_posted) {
    gui.log_step_posted = PostMessageW(gui.window, kLogStepMessage, 0, 0) != FALSE;
  }
}

// Queues the update as steps of at most one piece of text each.
void queue_log_update(QueloraBotGUI& gui, LogViewUpdate update) {
  if (update.replace) {
    gui.log_steps.clear();
    set_text(gui.at(ids::txt_log), "");
  }
  if (update.drop_units > 0) gui.log_steps.push_back({update.drop_units, ""});
  for (std::string& piece : split_for_window(update.append)) gui.log_steps.push_back({0, std::move(piece)});
  post_log_step(gui);
}

}  // namespace

void start_background_monitors(QueloraBotGUI& gui) { std::thread(run_monitor, gui.monitor, gui.window).detach(); }

void update_ui_state(QueloraBotGUI& gui, const PollResult& result) {
  const bool wx_changed = set_status(gui, ids::lbl_wx_status, result.wx);
  const bool bot_changed = set_status(gui, ids::lbl_bot_status, result.bot);
  if (wx_changed || bot_changed) layout_status_strip(gui);
  queue_log_update(gui, gui.log_view.take(result.logs));
  // A daemon that failed after the start box was closed: its reason, once per start.
  if (result.startup_error && !gui.monitor->start_attempt.error_reported.exchange(true)) {
    show_notice(gui.window, startup_error_notice(*result.startup_error));
  }
}

void show_next_log_step(QueloraBotGUI& gui) {
  gui.log_step_posted = false;
  if (gui.log_steps.empty()) return;
  const LogWindowStep step = std::move(gui.log_steps.front());
  gui.log_steps.pop_front();
  HWND log = gui.at(ids::txt_log);
  if (step.drop_units > 0) {
    SendMessageW(log, EM_SETSEL, 0, static_cast<LPARAM>(step.drop_units));
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }
  if (!step.append.empty()) append_multiline_text(log, step.append);
  post_log_step(gui);
}

}  // namespace quelora::panel::win32
