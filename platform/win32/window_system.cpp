/*
 * Answers questions about windows and acts on them: their names, processes, geometry, stacking
 * order, focus and DPI, and the desktop the calling thread works on. Windows travel as plain
 * integers that are cast back for each system call, so one may vanish between two calls; failures
 * come back as false, zero, an empty value, nullopt or a default. DPI functions that older systems
 * lack are looked up at run time. bind_to_default_desktop changes only the calling thread, while
 * make_process_dpi_aware changes the whole process.
 */
#include "platform/win32/window_system.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <optional>
#include <vector>

#include "platform/win32/processes.h"
#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

// Class names and titles are cut after 255 units, since the last one holds the terminator.
constexpr int kTextBufferUnits = 256;
constexpr ACCESS_MASK kDesktopAllRights = 0x1FF;  // DESKTOP_READOBJECTS .. DESKTOP_SWITCHDESKTOP

HWND hwnd_of(WindowHandle w) { return reinterpret_cast<HWND>(w); }
WindowHandle handle_of(HWND hwnd) { return reinterpret_cast<WindowHandle>(hwnd); }

// Returning TRUE keeps the enumeration going. The list is the caller's local vector, which is
// still alive because EnumWindows makes its callbacks before it returns.
BOOL CALLBACK collect_window(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(handle_of(hwnd));
  return TRUE;
}

Rect rect_of(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

bool is_default_desktop(HDESK desktop) {
  if (desktop == nullptr) return false;
  wchar_t name[kTextBufferUnits] = {};
  DWORD needed = 0;
  // The call is offered one unit less than the buffer holds, so the text stays terminated. A name
  // too long for it makes the call fail and counts as not the default.
  if (!GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name) - sizeof(wchar_t), &needed)) return false;
  return std::wstring(name) == L"Default";
}

// The handle from GetThreadDesktop is not ours to close, unlike one from OpenDesktopW or
// OpenInputDesktop.
bool on_default_desktop() { return is_default_desktop(GetThreadDesktop(GetCurrentThreadId())); }

// A function of user32 or shcore that older systems lack; nullptr there.
template <typename Function>
Function system_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryW(module);  // kept loaded: the pointer outlives this call
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

// The mandatory integrity level (its RID) of a process token; nullopt when unreadable.
std::optional<DWORD> integrity_of(HANDLE token) {
  DWORD size = 0;
  // This call is expected to fail and only reports the size needed: the label is followed by a SID
  // of variable length.
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) return std::nullopt;
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  // The level is the SID's last sub-authority: S-1-16-8192 gives 8192, the medium level, and
  // S-1-16-12288 gives 12288, the high one.
  const DWORD count = *GetSidSubAuthorityCount(label->Label.Sid);
  if (count == 0) return std::nullopt;
  return *GetSidSubAuthority(label->Label.Sid, count - 1);
}

std::optional<DWORD> own_integrity() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  const std::optional<DWORD> level = integrity_of(token);
  CloseHandle(token);
  return level;
}

DpiAwareness awareness_of(HWND hwnd) {
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using GetAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  // Function statics are set once, on first use, even when several threads arrive together; later
  // calls pay for no lookup.
  static const auto get_context = system_function<GetContext>(L"user32.dll", "GetWindowDpiAwarenessContext");
  static const auto get_awareness = system_function<GetAwareness>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
  if (get_context == nullptr || get_awareness == nullptr) return DpiAwareness::unknown;
  const DPI_AWARENESS_CONTEXT context = get_context(hwnd);
  if (context == nullptr) return DpiAwareness::unknown;
  // Both versions of per-monitor awareness come out as the same value here.
  switch (get_awareness(context)) {
    case DPI_AWARENESS_UNAWARE:
      return DpiAwareness::unaware;
    case DPI_AWARENESS_SYSTEM_AWARE:
      return DpiAwareness::system_aware;
    case DPI_AWARENESS_PER_MONITOR_AWARE:
      return DpiAwareness::per_monitor;
    default:
      return DpiAwareness::unknown;
  }
}

int window_dpi_of(HWND hwnd) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto get_dpi = system_function<GetDpi>(L"user32.dll", "GetDpiForWindow");
  // Zero stands for a missing function as well as an invalid window; both fall back to 96, the DPI
  // of 100 percent scaling.
  const UINT dpi = get_dpi != nullptr ? get_dpi(hwnd) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int monitor_dpi_of(HWND hwnd) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  static const auto get_dpi = system_function<GetDpi>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  // The effective DPI is the same in both directions, so x alone is enough: 144 means 150 percent
  // scaling. A window outside every display is measured by the nearest one.
  if (get_dpi == nullptr || monitor == nullptr || FAILED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) {
    return USER_DEFAULT_SCREEN_DPI;
  }
  return static_cast<int>(x);
}

}  // namespace

std::vector<WindowHandle> Win32WindowSystem::top_level_windows() {
  std::vector<WindowHandle> windows;
  // A failed enumeration drops what was already collected, so callers do not take a partial list
  // for a full one.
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

bool Win32WindowSystem::is_visible(WindowHandle w) { return IsWindowVisible(hwnd_of(w)) != FALSE; }

std::uint32_t Win32WindowSystem::window_process_id(WindowHandle w) {
  DWORD pid = 0;
  if (w == 0 || GetWindowThreadProcessId(hwnd_of(w), &pid) == 0) return 0;
  return pid;
}

std::string Win32WindowSystem::window_image_name(WindowHandle w) {
  const std::uint32_t pid = window_process_id(w);
  if (pid == 0) return {};
  // The limited right is enough to read the image path and is granted for more processes than the
  // full query right.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  std::string name = image_name_of(process);
  CloseHandle(process);
  return name;
}

bool Win32WindowSystem::excluded_from_capture(WindowHandle w) {
  DWORD affinity = WDA_NONE;
  // Either kind of restriction counts, whether the window shows up black in captures or is left
  // out of them. If the setting cannot be read, the answer is false.
  return GetWindowDisplayAffinity(hwnd_of(w), &affinity) && affinity != WDA_NONE;
}

bool Win32WindowSystem::runs_above_our_integrity(WindowHandle w) {
  const std::uint32_t pid = window_process_id(w);
  if (pid == 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // Being refused access is itself taken as a sign of a higher level. Other errors, such as a
  // process that has just ended, answer false.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  HANDLE token = nullptr;
  const bool opened = OpenProcessToken(process, TOKEN_QUERY, &token) != FALSE;
  // Saved before CloseHandle, which may overwrite the thread's last error.
  const DWORD open_error = opened ? ERROR_SUCCESS : GetLastError();
  CloseHandle(process);
  if (!opened) return open_error == ERROR_ACCESS_DENIED;
  const std::optional<DWORD> theirs = integrity_of(token);
  CloseHandle(token);
  const std::optional<DWORD> ours = own_integrity();
  // Levels compare as numbers: 12288 against our 8192 is true, equal levels are false, and so is a
  // level that could not be read on either side.
  return theirs && ours && *theirs > *ours;
}

WindowHandle Win32WindowSystem::window_at(int x, int y) {
  HWND hit = WindowFromPoint(POINT{x, y});
  // The point may hit a child control; GA_ROOT climbs from there to its top-level window.
  return hit == nullptr ? 0 : handle_of(GetAncestor(hit, GA_ROOT));
}

std::optional<ClientArea> Win32WindowSystem::client_area(WindowHandle w) {
  HWND hwnd = hwnd_of(w);
  POINT origin{0, 0};
  // Converting client point (0, 0) gives the screen position of the area's top left corner, inside
  // the frame and title bar.
  if (!IsWindow(hwnd) || !ClientToScreen(hwnd, &origin)) return std::nullopt;
  return ClientArea{origin.x, origin.y, awareness_of(hwnd), window_dpi_of(hwnd), monitor_dpi_of(hwnd)};
}

bool Win32WindowSystem::show(WindowHandle w, ShowCommand cmd) {
  if (!is_window(w)) return false;
  const int command = cmd == ShowCommand::hide ? SW_HIDE : cmd == ShowCommand::restore ? SW_RESTORE : SW_SHOW;
  // ShowWindow returns whether the window was visible before, not whether it worked, so the true
  // below says only that the window existed.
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
  // This is the restored position, even while the window is minimized or maximized. Windows gives
  // it in workspace coordinates, so a taskbar at the top or left can shift it against window_rect.
  return rect_of(placement.rcNormalPosition);
}

bool Win32WindowSystem::is_iconic(WindowHandle w) { return IsIconic(hwnd_of(w)) != FALSE; }

bool Win32WindowSystem::move_window(WindowHandle w, int x, int y, int width, int height) {
  // Also shows the window and raises it within the stacking order, but does not activate it.
  return SetWindowPos(hwnd_of(w), HWND_TOP, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE) != FALSE;
}

bool Win32WindowSystem::send_to_bottom(WindowHandle w) {
  // The zeros are ignored because of the flags: only the stacking order changes.
  return SetWindowPos(hwnd_of(w), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE) != FALSE;
}

WindowHandle Win32WindowSystem::foreground_window() { return handle_of(GetForegroundWindow()); }

bool Win32WindowSystem::set_foreground_window(WindowHandle w) { return SetForegroundWindow(hwnd_of(w)) != FALSE; }

std::uint32_t Win32WindowSystem::window_thread_id(WindowHandle w) {
  return w == 0 ? 0 : GetWindowThreadProcessId(hwnd_of(w), nullptr);
}

std::uint32_t Win32WindowSystem::current_thread_id() { return GetCurrentThreadId(); }

bool Win32WindowSystem::attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) {
  // Attached threads share their input state, including the focus, until the same pair is passed
  // again with attach set to false.
  return AttachThreadInput(from, to, attach ? TRUE : FALSE) != FALSE;
}

void Win32WindowSystem::bind_to_default_desktop() {
  // The handle this thread's binding opened. It cannot be closed while the thread uses it, so
  // a thread moved away and bound again reuses it instead of opening another.
  thread_local HDESK thread_default = nullptr;
  if (on_default_desktop()) return;
  // If the kept handle is refused, a new one is opened below.
  if (thread_default != nullptr && SetThreadDesktop(thread_default)) return;
  HDESK desktop = OpenDesktopW(L"Default", 0, FALSE, kDesktopAllRights);
  if (desktop == nullptr) return;
  // Windows refuses this for a thread that already has windows or hooks, so bind a thread before
  // it creates any. On refusal nothing uses the new handle, and it can be closed.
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
  // HORZRES follows the scaling that Windows applies for a DPI-unaware process, DESKTOPHORZRES
  // does not: 1920 over 1280 gives 1.5. Once the process is DPI-aware the two can agree, and the
  // result is then 1.0.
  const int logical = GetDeviceCaps(screen, HORZRES);
  const int physical = GetDeviceCaps(screen, DESKTOPHORZRES);
  ReleaseDC(nullptr, screen);
  if (logical == 0) return 1.0;
  const double scale = static_cast<double>(physical) / logical;
  return scale > 0.0 ? scale : 1.0;
}

// Call it before the process creates a window: the awareness is fixed once it has been set, and
// later attempts are refused.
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
    // The older function gives system awareness only, without per-monitor scaling.
    SetProcessDPIAware();
  }
  // Comes last because the function pointer may be used only while the module is loaded.
  if (shcore != nullptr) FreeLibrary(shcore);
}

}  // namespace quelora::platform::win32
