// Long runs of window captures and desktop bindings hold no handles or GDI objects: after a
// warm-up, thousands of calls leave the process's handle count and its free GDI slots as they
// were. The captured window belongs to this process and answers WM_PRINTCLIENT, so the
// PrintWindow path really runs under Wine (which paints other processes' windows black).
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "clientwin/window_capture.h"
#include "clientwin/window_locator.h"
#include "platform/portable/system_clock.h"
#include "platform/win32/screen_capture.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_system.h"
#include "tests/wine/support/frame_pixels.h"
#include "tests/wine/support/process_resources.h"
#include "tests/wine/support/wine_check.h"
#include "tests/wine/support/wine_support.h"

namespace {

using namespace quelora;
using namespace quelora::platform::win32;
using namespace quelora::winetest;
using platform::WindowHandle;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kWarmUp = 50;
constexpr COLORREF kPrintedTop = RGB(0x20, 0x90, 0xD0);
constexpr COLORREF kPrintedBottom = RGB(0xE0, 0x60, 0x10);
constexpr COLORREF kOnScreen = RGB(0x80, 0x80, 0x80);  // what WM_PAINT leaves on the screen

// Window data: nonzero when WM_PRINTCLIENT paints black, as GPU-drawn windows do.
bool prints_dark(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWLP_USERDATA) != 0; }

void fill(HDC dc, const RECT& area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// WM_PRINTCLIENT and WM_PAINT draw different pictures, so a frame tells which path made it.
LRESULT CALLBACK test_window(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PRINTCLIENT: {
      HDC dc = reinterpret_cast<HDC>(wp);
      if (prints_dark(hwnd)) {
        fill(dc, RECT{0, 0, kWidth, kHeight}, RGB(0, 0, 0));
      } else {
        fill(dc, RECT{0, 0, kWidth, kHeight / 2}, kPrintedTop);
        fill(dc, RECT{0, kHeight / 2, kWidth, kHeight}, kPrintedBottom);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      fill(dc, RECT{0, 0, kWidth, kHeight}, kOnScreen);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

HWND create_test_window(int x, bool dark) {
  static const ATOM window_class = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = test_window;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"quelora-leak-test";
    return RegisterClassW(&wc);
  }();
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, MAKEINTATOM(window_class), L"leak test", WS_POPUP | WS_VISIBLE, x, 0,
                              kWidth, kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, dark ? 1 : 0);
  return hwnd;
}

void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

bool only_colour(const Image& frame, const Rect& area, COLORREF colour) {
  return count_colour(frame, area, GetRValue(colour), GetGValue(colour), GetBValue(colour), 0) ==
         area.width() * area.height();
}

std::string describe_frame(const Capture& shot) {
  if (!shot.frame || shot.frame->empty()) return "no frame";
  const Image& f = *shot.frame;
  const std::uint8_t* centre = f.pixel(f.width / 2, f.height / 2);
  return std::to_string(f.width) + "x" + std::to_string(f.height) + ", centre " + std::to_string(centre[0]) + "," +
         std::to_string(centre[1]) + "," + std::to_string(centre[2]);
}

// Starting and joining threads may add one handle once per process, at any point in the first
// few thousand threads: an Event that a lock on that path creates when it is first contended
// (seen under Wine 8 by the object's type name). A leak per thread adds hundreds.
constexpr long kFirstContentionEvent = 1;

// Measures around `runs` calls of `work`, after a warm-up of the same calls.
void check_holds_nothing(CheckLog& log, const std::string& what, int runs, const std::function<void()>& work,
                         long handle_slack = 0) {
  for (int i = 0; i < kWarmUp; ++i) work();
  const ResourceUse before = measure_resources();
  for (int i = 0; i < runs; ++i) work();
  const ResourceUse after = measure_resources();
  const std::string change = describe_change(before, after);
  std::printf("note  %s: %s\n", what.c_str(), change.c_str());
  check(log,
        before.kernel_handles >= 0 && after.kernel_handles >= before.kernel_handles &&
            after.kernel_handles <= before.kernel_handles + handle_slack &&
            after.free_gdi_slots == before.free_gdi_slots,
        what + ": no handle or GDI object left behind", change);
}

// The two capture paths, each proven by the picture it gives before it is repeated.
void check_captures(CheckLog& log) {
  Win32WindowSystem windows;
  Win32ScreenCapture capture;
  constexpr int dark_left = 500;
  HWND printing = create_test_window(100, false);
  HWND dark = create_test_window(dark_left, true);
  platform::SystemClock clock;
  const Rect dark_area{dark_left, 0, dark_left + kWidth, kHeight};
  wait_until(clock, 5, [&] {
    pump_messages();
    return only_colour(capture.copy_screen(dark_area), Rect{0, 0, kWidth, kHeight}, kOnScreen);
  });
  const auto grab = [&](HWND hwnd) {
    return grab_wechat_window(windows, capture, reinterpret_cast<WindowHandle>(hwnd));
  };

  const Capture painted = grab(printing);
  const bool printed = painted.frame && painted.frame->width == kWidth && painted.frame->height == kHeight &&
                       only_colour(*painted.frame, Rect{0, 0, kWidth, kHeight / 2}, kPrintedTop) &&
                       only_colour(*painted.frame, Rect{0, kHeight / 2, kWidth, kHeight}, kPrintedBottom);
  check(log, printed, "a window of this process is captured from what it prints (PrintWindow, not the screen)");
  const Capture fallback = grab(dark);
  check(log, fallback.frame && only_colour(*fallback.frame, Rect{0, 0, kWidth, kHeight}, kOnScreen),
        "a window that prints black is captured from the screen", describe_frame(fallback));

  check_holds_nothing(log, "3000 PrintWindow captures", 3000, [&] { grab(printing); });
  check_holds_nothing(log, "1000 screen-copy captures", 1000, [&] { grab(dark); });
  DestroyWindow(printing);
  DestroyWindow(dark);
  pump_messages();
}

std::string desktop_name() {
  wchar_t name[64] = {};
  DWORD needed = 0;
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof(name) - sizeof(wchar_t),
                            &needed);
  return to_utf8(name);
}

// Moves the calling thread (which owns no window) to `other`, then binds it back.
bool bind_back_from(HDESK other) {
  Win32WindowSystem windows;
  if (!SetThreadDesktop(other) || desktop_name() == "Default") return false;
  for (int i = 0; i < 3; ++i) ensure_default_desktop(windows);
  return desktop_name() == "Default";
}

void run_in_thread(const std::function<void()>& work) { std::thread(work).join(); }

// Bindings on a thread already on "Default" and on threads brought back from another desktop:
// the same thread many times, and many short-lived threads. (Wine closes a thread's desktop
// handle when the thread ends, so there the short-lived threads cannot leave theirs behind.)
void check_bindings(CheckLog& log) {
  Win32WindowSystem windows;
  ensure_default_desktop(windows);
  check(log, desktop_name() == "Default", "the main thread is on the desktop \"Default\"", desktop_name());
  check_holds_nothing(log, "3000 bindings on one thread", 3000, [&] { ensure_default_desktop(windows); });
  check_holds_nothing(
      log, "1000 threads binding 3 times each", 1000,
      [] {
        run_in_thread([] {
          Win32WindowSystem own;
          for (int i = 0; i < 3; ++i) ensure_default_desktop(own);
        });
      },
      kFirstContentionEvent);

  HDESK other = CreateDesktopW(L"quelora-leak-test", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!check(log, other != nullptr, "another desktop to start threads on")) return;
  int brought_back = 0;
  int threads = 0;
  check_holds_nothing(
      log, "1000 threads bound back from another desktop", 1000,
      [&] {
        ++threads;
        run_in_thread([&] { brought_back += bind_back_from(other) ? 1 : 0; });
      },
      kFirstContentionEvent);
  check(log, brought_back == threads, "every thread from another desktop is bound to \"Default\"",
        std::to_string(brought_back) + " of " + std::to_string(threads));
  int rebound = 0;
  int moves = 0;
  run_in_thread([&] {
    check_holds_nothing(log, "1000 rebindings of one thread moved away each time", 1000, [&] {
      ++moves;
      rebound += bind_back_from(other) ? 1 : 0;
    });
  });
  check(log, rebound == moves, "the moved thread is bound to \"Default\" every time",
        std::to_string(rebound) + " of " + std::to_string(moves));
  CloseDesktop(other);
}

}  // namespace

int main() {
  CheckLog log;
  std::printf("note  %s\n", reported_counters().c_str());
  check_captures(log);
  check_bindings(log);
  return finish(log, "resource_leak_test");
}
