// The control panel's entry point and window procedures.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/single_instance.h"
#include "panel/logic/autostart.h"
#include "panel/logic/panel_instance.h"
#include "panel/win32/control_ids.h"
#include "panel/win32/panel_window.h"
#include "panel/win32/widgets.h"
#include "platform/executable_dir.h"
#include "platform/win32/command_line.h"
#include "platform/win32/named_mutexes.h"
#include "platform/win32/wide_text.h"

namespace quelora::panel::win32 {
namespace {

constexpr const char* kTitle = "🧪 Quelora 智能自动回复【开发版 - 离屏无感探索】";
// These sizes are for 96 DPI; place_initially and WM_GETMINMAXINFO scale them to the window's DPI.
constexpr int kInitialWidth = 980;
constexpr int kInitialHeight = 720;
constexpr int kMinimumWidth = 920;
constexpr int kMinimumHeight = 640;
constexpr COLORREF kLogText = RGB(0xd4, 0xd4, 0xd4);
constexpr COLORREF kLogBackground = RGB(0x1e, 0x1e, 0x1e);

// Null until WM_NCCREATE has stored the pointer, so callers check it before use.
QueloraBotGUI* gui_of(HWND window) {
  return reinterpret_cast<QueloraBotGUI*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Read-only edits ask for their colours with WM_CTLCOLORSTATIC too, which lets the log be picked
// out here. The returned brush fills the control's background, and the caller does not take
// ownership of it.
LRESULT colour_static(QueloraBotGUI& gui, HDC dc, HWND control) {
  if (control == gui.at(ids::txt_log)) {
    SetTextColor(dc, kLogText);
    SetBkColor(dc, kLogBackground);
    return reinterpret_cast<LRESULT>(gui.log_brush);
  }
  const auto colour = gui.label_colours.find(control);
  if (colour != gui.label_colours.end()) SetTextColor(dc, colour->second);
  SetBkMode(dc, TRANSPARENT);
  // Controls directly on the main window stand on button-face grey, those on a tab page on the
  // page's own colour; the wrong brush would leave a visible box around the text.
  const bool on_page = GetParent(control) != gui.window;
  return reinterpret_cast<LRESULT>(on_page ? gui.page_brush : GetSysColorBrush(COLOR_BTNFACE));
}

// Re-creates the fonts for a new DPI and hands each control its counterpart.
void change_dpi(QueloraBotGUI& gui, UINT dpi, const RECT& suggested) {
  // The old handles are kept because they tell which role each control's font had, and because the
  // controls go on using them until WM_SETFONT.
  const PanelFonts old = gui.fonts;
  gui.dpi = dpi;
  create_fonts(gui);
  for (const auto& [id, control] : gui.controls) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // A font that matches none of the old special ones becomes the normal font.
    HFONT replacement = gui.fonts.normal;
    if (font == old.bold) replacement = gui.fonts.bold;
    if (font == old.small) replacement = gui.fonts.small;
    if (font == old.mono) replacement = gui.fonts.mono;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(replacement), FALSE);
  }
  // Destroyed only after the loop, when the listed controls have their new fonts.
  PanelFonts stale = old;
  destroy_fonts(stale);
  SetWindowPos(gui.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // A changed size already brings WM_SIZE and a layout; this call also covers a suggested
  // rectangle of the same size, where only the fonts changed.
  layout_widgets(gui);
}

bool on_notify(QueloraBotGUI& gui, const NMHDR& header, LRESULT& result) {
  if (header.idFrom == ids::notebook && header.code == TCN_SELCHANGE) {
    show_page(gui, static_cast<int>(SendMessageW(gui.at(ids::notebook), TCM_GETCURSEL, 0, 0)));
    return true;
  }
  if (header.idFrom == ids::spin_delay_arrows && header.code == UDN_DELTAPOS) {
    // Only the direction of iDelta counts, so an accelerated step of 5 still moves by 1 and -5 by
    // -1.
    step_delay(gui, reinterpret_cast<const NMUPDOWN&>(header).iDelta > 0 ? 1 : -1);
    result = TRUE;  // the text is ours to set, not the arrows' position
    return true;
  }
  return false;
}

// Messages that pages pass up, so one place handles every control.
bool shared_message(QueloraBotGUI& gui, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND:
      on_command(gui, LOWORD(wparam), HIWORD(wparam));
      result = 0;
      return true;
    case WM_NOTIFY:
      return on_notify(gui, *reinterpret_cast<const NMHDR*>(lparam), result);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      result = colour_static(gui, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  // The main window holds the panel pointer, so a page must be its direct child: the parent's user
  // data is taken as a QueloraBotGUI without a further check.
  QueloraBotGUI* gui = gui_of(GetParent(page));
  LRESULT result = 0;
  if (gui && shared_message(*gui, message, wparam, lparam, result)) return result;
  return DefWindowProcW(page, message, wparam, lparam);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The pointer passed to CreateWindowExW arrives here and is stored before the other creation
  // messages need it.
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  QueloraBotGUI* gui = gui_of(window);
  // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, and others while the
  // controls are not built yet. The handlers below look controls up, so both kinds get the default
  // treatment.
  if (!gui || gui->controls.empty()) return DefWindowProcW(window, message, wparam, lparam);
  LRESULT result = 0;
  if (shared_message(*gui, message, wparam, lparam, result)) return result;
  switch (message) {
    case WM_SIZE:
      layout_widgets(*gui);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // At 144 DPI the 920 x 640 minimum becomes 1380 x 960 pixels.
      info->ptMinTrackSize = {MulDiv(kMinimumWidth, static_cast<int>(gui->dpi), 96),
                              MulDiv(kMinimumHeight, static_cast<int>(gui->dpi), 96)};
      return 0;
    }
    case WM_DPICHANGED:
      change_dpi(*gui, HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case kMonitorResultMessage: {
      // The message passes ownership of a heap-allocated PollResult. Whoever posts it must not
      // free or use it afterwards; the unique_ptr frees it here even if the update throws.
      const std::unique_ptr<PollResult> poll(reinterpret_cast<PollResult*>(lparam));
      update_ui_state(*gui, *poll);
      return 0;
    }
    case kLogStepMessage:
      show_next_log_step(*gui);
      return 0;
    case WM_CLOSE:
      // on_close destroys the window itself, so the message must not reach DefWindowProcW as well.
      on_close(*gui);
      return 0;
    // wparam is zero when the session is not ending after all, and then nothing is recorded.
    case WM_ENDSESSION:
      // Windows is ending the session and ends the panel without WM_CLOSE.
      if (wparam) remember_daemon_state(*gui);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The initial size at the window's DPI, kept inside the monitor's work area: at 150 % on a
// 1080-line screen 720 logical lines would reach under the taskbar.
void place_initially(HWND window, UINT dpi) {
  // At 144 DPI this asks for 1470 x 1080. With a work area of 1920 x 1032 the height is cut to
  // 1032 below and the width stays.
  int width = MulDiv(kInitialWidth, static_cast<int>(dpi), 96);
  int height = MulDiv(kInitialHeight, static_cast<int>(dpi), 96);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT placed{};
  GetWindowRect(window, &placed);
  // Without monitor data the window only gets its scaled size and stays where Windows put it.
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  const RECT& work = monitor.rcWork;
  width = std::min<int>(width, work.right - work.left);
  height = std::min<int>(height, work.bottom - work.top);
  // std::clamp needs its lower bound not above its upper one. The std::min calls above ensure
  // that, since the size never exceeds the work area; the order must stay.
  const int x = std::clamp<int>(placed.left, work.left, work.right - width);
  const int y = std::clamp<int>(placed.top, work.top, work.bottom - height);
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void register_class(HINSTANCE instance, WNDPROC procedure, int background, const wchar_t* name) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The background is a COLOR_ index. The system owns the brush behind it, so it is never deleted.
  window_class.hbrBackground = GetSysColorBrush(background);
  window_class.lpszClassName = name;
  RegisterClassExW(&window_class);
}

void register_classes(HINSTANCE instance) {
  register_class(instance, window_proc, COLOR_BTNFACE, kWindowClass);
  register_class(instance, page_proc, COLOR_WINDOW, kPageClass);
}

std::filesystem::path module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and the buffer size returned, so n == size means try again
    // with twice the room, 260 then 520 and so on. On failure n is 0 and the path comes back
    // empty.
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

// The panel already open from `folder`, if its window can be found: a window of the panel's
// class whose program lies in a folder of the same mutex name (so of any spelling).
HWND open_panel_window(const std::filesystem::path& folder) {
  // The callback must be captureless to convert to a plain function pointer, so the wanted name
  // and the result travel through the LPARAM.
  struct Search {
    std::string name;
    HWND found = nullptr;
  } search{single_instance_mutex_name(kPanelInstance, folder)};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        wchar_t window_class[64] = {};
        // Returning TRUE goes on to the next window and FALSE ends the search. The class is
        // compared first, which spares opening a process for each unrelated window.
        if (!GetClassNameW(window, window_class, 64) || std::wstring(window_class) != kWindowClass) return TRUE;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        // A window whose process cannot be opened or named is passed over, so the search may end
        // with no result even though a panel is open.
        if (!process) return TRUE;
        std::wstring image(32768, L'\0');
        DWORD length = static_cast<DWORD>(image.size());
        const bool named = QueryFullProcessImageNameW(process, 0, image.data(), &length) != FALSE;
        CloseHandle(process);
        if (!named) return TRUE;
        // length now holds the characters written; without the cut the trailing zeros would become
        // part of the path.
        image.resize(length);
        if (single_instance_mutex_name(kPanelInstance, std::filesystem::path(image).parent_path()) != s.name) return TRUE;
        s.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A second panel in the folder: says so, brings the open one to the front and leaves.
void hand_over_to_open_panel(const std::filesystem::path& folder) {
  // The notice comes before the search, so the owner is told even when no window is found.
  show_notice(nullptr, panel_already_open_notice());
  HWND open = open_panel_window(folder);
  if (!open) return;
  // Bringing a minimised window to the foreground does not restore it, hence this step.
  if (IsIconic(open)) ShowWindow(open, SW_RESTORE);
  SetForegroundWindow(open);
}

void read_settings(QueloraBotGUI& gui) {
  std::string error;
  gui.config_data = load_panel_config(gui.files.settings, gui.os.protect, &error);
  // A load error is only printed; the panel goes on with the settings the loader returned.
  if (!error.empty()) std::printf("Error loading config: %s\n", error.c_str());
}

}  // namespace

// The steps depend on each other: the window gives the DPI for the fonts, the executable's path
// gives the folder for the files, and the settings must be read before they fill the widgets. On
// false no monitor has been started.
bool create_panel_window(QueloraBotGUI& gui, HINSTANCE instance) {
  register_classes(instance);
  gui.window = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, platform::win32::to_wide(kTitle).c_str(),
                               WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, kInitialWidth, kInitialHeight,
                               nullptr, nullptr, instance, &gui);
  if (!gui.window) return false;
  gui.dpi = GetDpiForWindow(gui.window);
  if (gui.dpi == 0) gui.dpi = 96;
  place_initially(gui.window, gui.dpi);

  gui.own_executable = module_path();
  gui.files = shared_files_in(gui.own_executable.parent_path());
  read_settings(gui);
  gui.monitor = std::make_shared<SharedMonitorState>();
  gui.monitor->files = gui.files;

  create_fonts(gui);
  // This brush belongs to the system, while the log brush below is the panel's own and is deleted
  // after the message loop.
  gui.page_brush = GetSysColorBrush(COLOR_WINDOW);
  gui.log_brush = CreateSolidBrush(kLogBackground);
  build_widgets(gui);
  load_settings_to_ui(gui);
  layout_widgets(gui);
  // Started last, so the first poll's result meets a finished window.
  start_background_monitors(gui);
  return true;
}

}  // namespace quelora::panel::win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  using namespace quelora::panel::win32;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
  // Held until the process ends: one panel per folder.
  const std::filesystem::path folder = quelora::platform::executable_dir();
  quelora::platform::win32::Win32NamedMutexes mutexes;
  // Only a claim held elsewhere stops the start; with any other outcome the panel opens.
  const quelora::platform::MutexClaim claim = quelora::panel::claim_panel_folder(mutexes, folder);
  if (claim.outcome == quelora::platform::MutexClaim::Outcome::held_elsewhere) {
    hand_over_to_open_panel(folder);
    return 0;
  }
  // The window keeps a raw pointer to this object, so it must outlive the message loop.
  auto gui = std::make_unique<QueloraBotGUI>();
  if (!create_panel_window(*gui, instance)) return 1;
  ShowWindow(gui->window, show);
  UpdateWindow(gui->window);
  if (quelora::panel::started_at_logon(quelora::platform::win32::command_line_arguments())) {
    resume_daemon_after_logon(*gui);
  }
  MSG msg;
  // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1 and leaves no valid
  // message to dispatch.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Provides Tab navigation and turns Enter into the IDOK that on_command handles. A message it
    // has processed must not be dispatched a second time.
    if (IsDialogMessageW(gui->window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The monitor thread may still be asleep; the process ends without waiting for it.
  DeleteObject(gui->log_brush);
  // The window is gone once WM_QUIT has come by way of WM_DESTROY, so no control uses the fonts
  // any more.
  destroy_fonts(gui->fonts);
  return static_cast<int>(msg.wParam);
}
