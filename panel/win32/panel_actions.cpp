// The owner's actions: presets, sandbox, daemon control, parking, log buttons, shortcut,
// the daemon's life options, and closing the window.
#include <windows.h>

#include <commctrl.h>

#include "clientwin/window_locator.h"
#include "panel/logic/autostart.h"
#include "panel/logic/daemon_control.h"
#include "panel/logic/desktop_shortcut.h"
#include "panel/logic/memory_clear.h"
#include "panel/logic/model_list.h"
#include "panel/logic/parking.h"
#include "panel/logic/persona_presets.h"
#include "panel/logic/sandbox.h"
#include "panel/win32/control_ids.h"
#include "panel/win32/panel_window.h"
#include "panel/win32/widgets.h"
#include "platform/win32/wide_text.h"

namespace quelora::panel::win32 {
namespace {

void on_preset_change(QueloraBotGUI& gui) {
  HWND presets = gui.at(ids::cbo_presets);
  const auto index = SendMessageW(presets, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected. The row number is used directly as the
  // preset's index, so the combo box must list the presets in the order of DEFAULT_PROMPTS.
  if (index < 0 || static_cast<std::size_t>(index) >= DEFAULT_PROMPTS.size()) return;
  set_multiline_text(gui.at(ids::txt_prompt), std::string(DEFAULT_PROMPTS[static_cast<std::size_t>(index)].text));
}

void run_sandbox_test(QueloraBotGUI& gui) {
  const std::string message = sandbox_message(get_text(gui.at(ids::ent_test_msg)));
  if (message.empty()) {
    show_notice(gui.window, empty_message_notice());
    return;
  }
  // Saving first brings the widgets' current values into config_data, which the request below
  // uses; the test thus runs with what the owner sees.
  save_ui_to_config(gui, false);
  HWND out = gui.at(ids::txt_test_out);
  set_multiline_text(out, kSandboxProgressText);
  // The request runs on the GUI thread, so no paint message is handled until it returns. Without
  // this call the progress text would not appear in time.
  UpdateWindow(out);
  set_multiline_text(out, run_sandbox_request(gui.config_data, message, gui.os.http, gui.os.clock));
}

// Built anew for each action, around the start attempt in the shared monitor state, so the owner's
// starts and stops are recorded in one place.
DaemonControl daemon_control(QueloraBotGUI& gui) {
  return {gui.os.processes, gui.os.shell, gui.os.clock, gui.files, gui.monitor->start_attempt};
}

void start_bot(QueloraBotGUI& gui) {
  auto control = daemon_control(gui);
  // The callback leaves it to the logic to decide when the widgets are saved, and hands back the
  // settings as they are after that save.
  show_notice(gui.window, panel::start_bot(control, [&gui] {
                save_ui_to_config(gui, false);
                return gui.config_data;
              }));
}

// Fills the model field's drop-down with what the service offers; the field stays editable
// and keeps its text.
void fetch_model_list(QueloraBotGUI& gui) {
  HWND models = gui.at(ids::ent_model);
  // CB_RESETCONTENT also empties the edit field, so the typed text is kept here and put back after
  // the rows are added.
  const std::string current = get_text(models);
  // The fetch blocks the GUI thread, so the wait cursor stays until it is set back below.
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const auto fetch =
      fetch_models(get_text(gui.at(ids::ent_api_base)), get_text(gui.at(ids::ent_api_key)), current, gui.os.http);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (!fetch.models.empty()) {
    SendMessageW(models, CB_RESETCONTENT, 0, 0);
    for (const auto& id : fetch.models) {
      const std::wstring row = platform::win32::to_wide(id);
      SendMessageW(models, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    set_text(models, current);
  }
  // A result may carry both models and a notice. The notice comes first, because a message box
  // opened later would take the focus and close the drop-down.
  if (fetch.notice) show_notice(gui.window, *fetch.notice);
  if (!fetch.models.empty()) {
    SetFocus(models);
    SendMessageW(models, CB_SHOWDROPDOWN, TRUE, 0);
  }
}

void stop_bot(QueloraBotGUI& gui) {
  auto control = daemon_control(gui);
  show_notice(gui.window, panel::stop_bot(control));
}

platform::WindowHandle find_client_window(QueloraBotGUI& gui) {
  // The thread must be on the right desktop before the search, as windows are enumerated per
  // desktop.
  ensure_default_desktop(gui.os.windows);
  return get_wechat_hwnd(gui.os.windows).handle;
}

void toggle_offscreen_wechat(QueloraBotGUI& gui) {
  ParkingContext context{gui.os.windows,
                         gui.config_data,
                         [&gui] { return save_config(gui); },
                         {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
  const auto outcome = panel::toggle_offscreen_wechat(context, find_client_window(gui));
  // An outcome without a button text leaves the caption alone; a new caption has the strip laid
  // out again.
  if (outcome.button_text) {
    set_text(gui.at(ids::btn_hide_wx), *outcome.button_text);
    layout_status_strip(gui);
  }
  show_notice(gui.window, outcome.notice);
}

void clear_logs(QueloraBotGUI& gui) {
  // If the file cannot be cleared, the view stays as it is and still matches the file.
  if (!clear_log_file(gui.monitor->tail, gui.files.run_log)) return;
  set_text(gui.at(ids::txt_log), "");
  gui.log_view.clear();
  // Steps still waiting to be shown go too, or old text would appear in the emptied view.
  gui.log_steps.clear();
}

void open_log_file(QueloraBotGUI& gui) {
  // With the error_code overload a failed check does not throw; it counts as a missing file.
  std::error_code ignored;
  if (!std::filesystem::exists(gui.files.run_log, ignored)) {
    show_notice(gui.window, {NoticeIcon::information, "提示", "暂无日志文件。"});
    return;
  }
  gui.os.shell.open_document(path_to_utf8(gui.files.run_log));
}

// Saved at once, like the list editors; the monitor follows it from the next poll on.
void toggle_restart_on_exit(QueloraBotGUI& gui) {
  gui.config_data[kRestartOnExitKey] = is_checked(gui.at(ids::chk_restart_on_exit));
  save_config(gui);
}

// The box shows the logon list as it is afterwards, also when a change was refused.
void toggle_autostart(QueloraBotGUI& gui) {
  HWND box = gui.at(ids::chk_autostart);
  if (const auto refused = set_autostart(gui.os.startup_entries, gui.own_executable, is_checked(box))) {
    show_notice(gui.window, *refused);
  }
  // Read back in both cases, so a refused change does not leave a tick that the logon list
  // contradicts.
  set_checked(box, autostart_enabled(gui.os.startup_entries, gui.own_executable));
}

void create_desktop_shortcut(QueloraBotGUI& gui) {
  show_notice(gui.window, panel::create_desktop_shortcut(gui.os.shell, gui.files.base_dir, gui.own_executable));
}

// Enter in an entry presses the button of its row, as a dialog's default button would; the
// window's dialog navigation reports Enter as IDOK.
int default_button_for(HWND focus) {
  switch (GetDlgCtrlID(focus)) {
    case ids::ent_add_wl:
      return ids::btn_add_wl;
    case ids::ent_add_bl:
      return ids::btn_add_bl;
    case ids::ent_test_sender:
    case ids::ent_test_msg:
      return ids::btn_run_test;
    default:
      return 0;
  }
}

}  // namespace

void on_command(QueloraBotGUI& gui, int id, int code) {
  // Enter reaches this function as IDOK and is passed on as a click on the row's button. That id
  // is never IDOK, so the recursion ends after one step; a focus without a button does nothing.
  if (id == IDOK) {
    if (const int button = default_button_for(GetFocus())) on_command(gui, button, BN_CLICKED);
    return;
  }
  // Must stand before the BN_CLICKED filter, which would drop CBN_SELCHANGE.
  if (id == ids::cbo_presets) {
    if (code == CBN_SELCHANGE) on_preset_change(gui);
    return;
  }
  // Drops the other notifications of the controls, such as EN_CHANGE for each typed letter.
  if (code != BN_CLICKED) return;
  switch (id) {
    case ids::btn_start:
    // Start and restart share one action; what happens to a daemon that is already running is left
    // to panel::start_bot.
    case ids::btn_restart:
      start_bot(gui);
      break;
    case ids::btn_stop:
      stop_bot(gui);
      break;
    case ids::btn_hide_wx:
      toggle_offscreen_wechat(gui);
      break;
    case ids::btn_show_key:
      toggle_api_key_visibility(gui);
      break;
    case ids::btn_save_engine:
    case ids::btn_save_prompt:
    // Each save button stores the widgets of all tabs, not just those of its own.
    case ids::btn_save_quiet:
      save_ui_to_config(gui, true);
      break;
    case ids::btn_add_wl:
      add_whitelist(gui);
      break;
    case ids::btn_del_wl:
      del_whitelist(gui);
      break;
    case ids::btn_add_bl:
      add_blacklist(gui);
      break;
    case ids::btn_del_bl:
      del_blacklist(gui);
      break;
    case ids::btn_run_test:
      run_sandbox_test(gui);
      break;
    case ids::btn_fetch_models:
      fetch_model_list(gui);
      break;
    case ids::btn_shortcut:
      create_desktop_shortcut(gui);
      break;
    case ids::btn_open_log:
      open_log_file(gui);
      break;
    case ids::btn_clear_log:
      clear_logs(gui);
      break;
    case ids::chk_restart_on_exit:
      toggle_restart_on_exit(gui);
      break;
    case ids::chk_autostart:
      toggle_autostart(gui);
      break;
    case ids::btn_clear_memory:
      show_notice(gui.window, clear_conversation_memory(gui.config_data, gui.files, gui.os.protect));
      break;
    default:
      break;
  }
}

void remember_daemon_state(QueloraBotGUI& gui) {
  try {
    // Runs while the panel or the session is closing, so a failed check must not stop the close.
    remember_daemon_running(gui.files.panel_state, is_bot_running(gui.os.processes, gui.files.pid).running);
  } catch (const std::exception&) {
    // Unknown then: the next logon start leaves the daemon stopped.
  }
}

void resume_daemon_after_logon(QueloraBotGUI& gui) {
  if (!daemon_ran_at_last_close(gui.files.panel_state)) return;
  // A daemon may have kept running or been started by other means; this check avoids launching a
  // second one.
  if (is_bot_running(gui.os.processes, gui.files.pid).running) return;
  auto control = daemon_control(gui);
  start_bot_unattended(control, 0);
}

void on_close(QueloraBotGUI& gui) {
  // Recorded first, so trouble in recalling the client window cannot lose the daemon's state.
  remember_daemon_state(gui);
  try {
    recall_on_close(gui.os.windows, gui.config_data, find_client_window(gui));
  } catch (const std::exception&) {
    // The panel always closes.
  }
  // Cleared before the window goes, so the monitor loop ends after its current round. Nothing
  // waits for the thread here. DestroyWindow then brings WM_DESTROY, which ends the message loop.
  gui.monitor->is_monitoring = false;
  DestroyWindow(gui.window);
}

}  // namespace quelora::panel::win32
