#include "platform/win32/window_system.h"

#include <windows.h>

#include <shellscalingapi.h>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

constexpr int kTextBufferUnits = 256;
constexpr ACCESS_MASK kDesktopAllRights = 0x1FF;  // DESKTOP_READOBJECTS .. DESKTOP_SWITCHDESKTOP

HWND hwnd_of(WindowHandle w) { return reinterpret_cast<HWND>(w); }
WindowHandle handle_of(HWND hwnd) { return reinterpret_cast<WindowHandle>(hwnd); }

BOOL CALLBACK collect_window(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(handle_of(hwnd));
  return TRUE;
}

Rect rect_of(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

bool is_default_desktop(HDESK desktop) {
  if (desktop == nullptr) return false;
  wchar_t name[kTextBufferUnits] = {};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name) - sizeof(wchar_t), &needed)) return false;
  return std::wstring(name) == L"Default";
}

bool on_default_desktop() { return is_default_desktop(GetThreadDesktop(GetCurrentThreadId())); }

}  // namespace

std::vector<WindowHandle> Win32WindowSystem::top_level_windows() {
  std::vector<WindowHandle> windows;
  if (!EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows))) return {};
  return windows;
}

std::string Win32WindowSystem::class_name(WindowHandle w) {
  wchar_t buffer[kTextBufferUnits] = {};
  const int length = GetClassNameW(hwnd_of(w), buffer, kTextBufferUnits);
  return length > 0 ? to_utf8(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string Win32WindowSystem::title(WindowHandle w) {
  wchar_t buffer[kTextBufferUnits] = {};
  const int length = GetWindowTextW(hwnd_of(w), buffer, kTextBufferUnits);
  return length > 0 ? to_utf8(buffer, static_cast<std::size_t>(length)) : std::string();
}

bool Win32WindowSystem::is_window(WindowHandle w) { return w != 0 && IsWindow(hwnd_of(w)) != FALSE; }

bool Win32WindowSystem::show(WindowHandle w, ShowCommand cmd) {
  if (!is_window(w)) return false;
  const int command = cmd == ShowCommand::hide ? SW_HIDE : cmd == ShowCommand::restore ? SW_RESTORE : SW_SHOW;
  ShowWindow(hwnd_of(w), command);
  return true;
}

std::optional<Rect> Win32WindowSystem::window_rect(WindowHandle w) {
  RECT r{};
  if (!GetWindowRect(hwnd_of(w), &r)) return std::nullopt;
  return rect_of(r);
}

std::optional<Rect> Win32WindowSystem::normal_rect(WindowHandle w) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!GetWindowPlacement(hwnd_of(w), &placement)) return std::nullopt;
  return rect_of(placement.rcNormalPosition);
}

bool Win32WindowSystem::is_iconic(WindowHandle w) { return IsIconic(hwnd_of(w)) != FALSE; }

bool Win32WindowSystem::move_window(WindowHandle w, int x, int y, int width, int height) {
  return SetWindowPos(hwnd_of(w), HWND_TOP, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE) != FALSE;
}

bool Win32WindowSystem::send_to_bottom(WindowHandle w) {
  return SetWindowPos(hwnd_of(w), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE) != FALSE;
}

WindowHandle Win32WindowSystem::foreground_window() { return handle_of(GetForegroundWindow()); }

bool Win32WindowSystem::set_foreground_window(WindowHandle w) { return SetForegroundWindow(hwnd_of(w)) != FALSE; }

std::uint32_t Win32WindowSystem::window_thread_id(WindowHandle w) {
  return w == 0 ? 0 : GetWindowThreadProcessId(hwnd_of(w), nullptr);
}

std::uint32_t Win32WindowSystem::current_thread_id() { return GetCurrentThreadId(); }

bool Win32WindowSystem::attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) {
  return AttachThreadInput(from, to, attach ? TRUE : FALSE) != FALSE;
}

void Win32WindowSystem::bind_to_default_desktop() {
  // The handle this thread's binding opened. It cannot be closed while the thread uses it, so
  // a thread moved away and bound again reuses it instead of opening another.
  thread_local HDESK thread_default = nullptr;
  if (on_default_desktop()) return;
  if (thread_default != nullptr && SetThreadDesktop(thread_default)) return;
  HDESK desktop = OpenDesktopW(L"Default", 0, FALSE, kDesktopAllRights);
  if (desktop == nullptr) return;
  if (SetThreadDesktop(desktop)) {
    thread_default = desktop;
  } else {
    CloseDesktop(desktop);
  }
}

bool Win32WindowSystem::input_desktop_is_default() {
  // The lock screen's desktop ("Winlogon") cannot be opened by the user's programs at all.
  HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (input == nullptr) return false;
  const bool is_default = is_default_desktop(input);
  CloseDesktop(input);
  return is_default;
}

double Win32WindowSystem::dpi_scale() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 1.0;
  const int logical = GetDeviceCaps(screen, HORZRES);
  const int physical = GetDeviceCaps(screen, DESKTOPHORZRES);
  ReleaseDC(nullptr, screen);
  if (logical == 0) return 1.0;
  const double scale = static_cast<double>(physical) / logical;
  return scale > 0.0 ? scale : 1.0;
}

void Win32WindowSystem::make_process_dpi_aware() {
  // Loaded at run time: systems before Windows 8.1 lack the function.
  using SetAwareness = decltype(&SetProcessDpiAwareness);
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  const auto set_awareness =
      shcore == nullptr
          ? nullptr
          : reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
  if (set_awareness != nullptr) {
    set_awareness(PROCESS_PER_MONITOR_DPI_AWARE);  // the result does not matter (Wine answers E_ACCESSDENIED)
  } else {
    SetProcessDPIAware();
  }
  if (shcore != nullptr) FreeLibrary(shcore);
}

}  // namespace quelora::platform::win32
