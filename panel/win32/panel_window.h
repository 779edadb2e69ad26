// The control panel's top-level window, QueloraBotGUI: its widgets, its settings and the
// state it shares with the status monitor.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>

#include "common/paths.h"
#include "common/settings.h"
#include "panel/logic/daemon_control.h"
#include "panel/logic/log_tail.h"
#include "panel/logic/log_view.h"
#include "panel/logic/status_monitor.h"
#include "panel/logic/tab_labels.h"
#include "platform/win32/win32_platform.h"

namespace quelora::panel::win32 {

inline constexpr UINT kMonitorResultMessage = WM_APP + 1;
// Makes the next queued change to the log window.
inline constexpr UINT kLogStepMessage = WM_APP + 2;
inline constexpr const wchar_t* kWindowClass = L"QueloraBotGUI";
inline constexpr const wchar_t* kPageClass = L"QueloraBotGUIPage";

// Fonts at the window's DPI.
struct PanelFonts {
  HFONT normal = nullptr;  // 9 pt
  HFONT bold = nullptr;    // 9 pt bold
  HFONT small = nullptr;   // 8 pt
  HFONT mono = nullptr;    // 9 pt fixed pitch for the log
};

// One change to the log window: the first `drop_units` characters deleted, `append` added.
struct LogWindowStep {
  std::size_t drop_units = 0;
  std::string append;
};

// What the GUI thread and the monitor thread share; owned jointly, so the monitor may
// outlive the window at exit.
struct SharedMonitorState {
  std::atomic<bool> is_monitoring{true};
  LogTail tail;
  SharedFiles files;
  StartAttempt start_attempt;
  // The owner's restart_on_exit, as last loaded or saved.
  std::atomic<bool> restart_on_exit{false};
};

struct QueloraBotGUI {
  HWND window = nullptr;
  UINT dpi = 96;
  PanelFonts fonts;
  HBRUSH page_brush = nullptr;
  HBRUSH log_brush = nullptr;

  platform::win32::Win32Platform os;
  SharedFiles files;
  std::filesystem::path own_executable;
  Settings config_data;
  Settings var_engine = "openai_api";
  std::shared_ptr<SharedMonitorState> monitor;

  // The log window's text, kept within its bound, and the changes the window has yet to make:
  // a large one made at once would keep the window from answering for a second or more.
  LogView log_view;
  std::deque<LogWindowStep> log_steps;
  bool log_step_posted = false;

  // Every control by its id (control_ids.h); pages are children of the main window.
  std::map<int, HWND> controls;
  std::array<HWND, kTabLabels.size()> pages{};
  // Text colours of labels that are not drawn in the default colour.
  std::map<HWND, COLORREF> label_colours;

  HWND at(int id) const { return controls.at(id); }
};

// Window construction (creates everything and starts the monitor).
bool create_panel_window(QueloraBotGUI& gui, HINSTANCE instance);

// Building and arranging the widgets.
void build_widgets(QueloraBotGUI& gui);
void layout_widgets(QueloraBotGUI& gui);
// Re-divides the status strip after its labels changed text.
void layout_status_strip(QueloraBotGUI& gui);
void create_fonts(QueloraBotGUI& gui);
void destroy_fonts(PanelFonts& fonts);
void show_page(QueloraBotGUI& gui, int index);

// Operations bound to the controls.
void load_settings_to_ui(QueloraBotGUI& gui);
void save_ui_to_config(QueloraBotGUI& gui, bool show_msg = true);
bool save_config(QueloraBotGUI& gui);
void toggle_api_key_visibility(QueloraBotGUI& gui);
void add_whitelist(QueloraBotGUI& gui);
void del_whitelist(QueloraBotGUI& gui);
void add_blacklist(QueloraBotGUI& gui);
void del_blacklist(QueloraBotGUI& gui);
void on_command(QueloraBotGUI& gui, int id, int code);
void step_delay(QueloraBotGUI& gui, int direction);
void on_close(QueloraBotGUI& gui);
// Notes whether a daemon runs, for the panel the next logon starts.
void remember_daemon_state(QueloraBotGUI& gui);
// Started at logon: starts the daemon again when one ran at the panel's last close.
void resume_daemon_after_logon(QueloraBotGUI& gui);

// Status monitor.
void start_background_monitors(QueloraBotGUI& gui);
void update_ui_state(QueloraBotGUI& gui, const PollResult& result);
void show_next_log_step(QueloraBotGUI& gui);

}  // namespace quelora::panel::win32
