// The Win32 layer and the client-window code against the test chat client, a separate
// process: the locator, capture (under Wine through the screen fallback, so the client stays
// visible and on top), posted clicks, clipboard and keystrokes, placement and the process
// table. The client reports what it received in its transcript. A screenshot of the client
// goes to client-shots/ beside this program.
#include <windows.h>

#include <algorithm>
#include <string>

#include "clientwin/window_capture.h"
#include "clientwin/window_locator.h"
#include "platform/portable/system_clock.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/input.h"
#include "platform/win32/processes.h"
#include "platform/win32/screen_capture.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_system.h"
#include "tests/wine/chat_client/client_layout.h"
#include "tests/wine/support/frame_pixels.h"
#include "tests/wine/support/screenshot.h"
#include "tests/wine/support/wine_check.h"
#include "tests/wine/support/wine_support.h"

namespace {

using namespace quelora;
using namespace quelora::platform::win32;
using namespace quelora::winetest;
using platform::MouseMessage;
using platform::WindowHandle;

constexpr char kScenario[] =
    "contact 文件传输助手\n"
    "in 张三: 你好呀，今天有空吗？\n"
    "out 张三: 在的，下午有空\n"
    "in 李四: 周末一起打球\n"
    "unread 2 李四\n"
    "open 张三\n";

struct Session {
  Win32WindowSystem windows;
  Win32ScreenCapture capture;
  Win32Input input;
  Win32Clipboard clipboard;
  Win32Processes processes;
  platform::SystemClock clock;
  std::wstring dir;
  std::wstring transcript;
  Child client;
  WindowHandle hwnd = 0;
  testclient::ClientLayout layout = testclient::client_layout(1100, 750);
};

bool has_line(Session& s, const std::string& line) {
  const auto lines = read_lines(s.transcript);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool wait_for_line(Session& s, const std::string& line) {
  return wait_until(s.clock, 10, [&] { return has_line(s, line); });
}

void click(Session& s, int x, int y) {
  s.input.post_mouse(s.hwnd, MouseMessage::left_down, x, y);
  s.clock.sleep(0.02);
  s.input.post_mouse(s.hwnd, MouseMessage::left_up, x, y);
  s.clock.sleep(0.03);
}

void press(Session& s, std::uint8_t key) {
  s.input.key_event(key, false);
  s.clock.sleep(0.01);
  s.input.key_event(key, true);
}

// Brings the client forward with this thread's input attached, then Ctrl+V and Enter.
void paste_and_enter(Session& s) {
  const std::uint32_t client_thread = s.windows.window_thread_id(s.hwnd);
  const std::uint32_t own_thread = s.windows.current_thread_id();
  const bool attached = s.windows.attach_thread_input(own_thread, client_thread, true);
  s.windows.set_foreground_window(s.hwnd);
  s.clock.sleep(0.05);
  s.input.key_event(VK_CONTROL, false);
  press(s, 'V');
  s.input.key_event(VK_CONTROL, true);
  s.clock.sleep(0.05);
  press(s, VK_RETURN);
  s.clock.sleep(0.1);
  if (attached) s.windows.attach_thread_input(own_thread, client_thread, false);
}

Rect row_strip(const Session& s, int row) {
  const int top = testclient::row_top(s.layout, row);
  return Rect{s.layout.sidebar_w, top, s.layout.chat_start_x, top + testclient::kRowHeight};
}

Image grab(Session& s) {
  s.clock.sleep(0.3);  // let the client repaint
  return grab_wechat_window(s.windows, s.capture, s.hwnd).frame.value_or(Image());
}

void check_locator(CheckLog& log, Session& s) {
  const ClientWindow found = get_wechat_hwnd(s.windows);
  s.hwnd = found.handle;
  check(log, found.handle != 0 && s.windows.title(found.handle) == "微信", "the locator finds the main window",
        found.handle != 0 ? s.windows.title(found.handle) : "<none>");
  check(log, found.version == 3 && s.windows.class_name(found.handle) == "WeChatMainWndForPC", "version 3 by class");
  bool shell_seen = false;
  for (WindowHandle w : s.windows.top_level_windows()) {
    if (s.windows.title(w) != "Weixin" || s.windows.class_name(w) != "WeChatMainWndForPC") continue;
    shell_seen = true;
    check(log, !IsWindowVisible(reinterpret_cast<HWND>(w)), "the shell window \"Weixin\" is hidden");
  }
  check(log, shell_seen, "the shell window exists");
  const auto rect = s.windows.window_rect(s.hwnd);
  check(log, rect == Rect{0, 0, 1100, 750}, "window rectangle");
  check(log, s.windows.normal_rect(s.hwnd) == Rect{0, 0, 1100, 750}, "normal rectangle");
}

void check_capture(CheckLog& log, Session& s) {
  const Capture shot = grab_wechat_window(s.windows, s.capture, s.hwnd);
  const bool sized = shot.frame && shot.frame->width == 1100 && shot.frame->height == 750;
  check(log, sized, "capture is 1100x750");
  if (!sized) return;
  const Image& frame = *shot.frame;
  check(log, shot.scale == 1.0 && shot.rect == Rect{0, 0, 1100, 750}, "capture rectangle and scale");
  // 张三 is open (third row: 文件传输助手, 张三, 李四 in order of mention).
  check(log, count_colour(frame, row_strip(s, 1), 0x95, 0xEC, 0x69, 0) > 5000, "the open row is green");
  check(log, count_colour(frame, row_strip(s, 2), 0x95, 0xEC, 0x69, 0) == 0, "other rows are not green");
  const Rect history{s.layout.chat_start_x, s.layout.header_h, 1100, 750 - s.layout.input_h};
  check(log, count_colour(frame, history, 0x95, 0xEC, 0x69, 0) > 1000, "an outgoing bubble is green");
  check(log, count_colour(frame, history, 0xFF, 0xFF, 0xFF, 0) > 1000, "an incoming bubble is white");
  check(log, count_colour(frame, history, 0xF5, 0xF5, 0xF5, 0) > 100000, "the history background is light grey");
  const int avatar_right = s.layout.sidebar_w + testclient::kAvatarInset + testclient::kAvatarSize;
  const int badge_top = testclient::row_top(s.layout, 2) + testclient::kAvatarInset;
  const Rect badge{avatar_right - 12, badge_top - 10, avatar_right + 10, badge_top + 12};
  check(log, count_colour(frame, badge, 0xFA, 0x51, 0x51, 0) > 100, "the unread row has a red badge");
  check(log, count_colour(frame, Rect{0, 0, 1100, 750}, 0x19, 0x19, 0x19, 24) > 200, "dark text is drawn");

  // Off the display the copy is black; on it, the session list's grey at screen (200, 600).
  const Image screen = s.capture.copy_screen(Rect{-100, -100, 300, 700});
  check(log, screen.width == 400 && screen.height == 800, "screen copy has the area's size");
  if (screen.width == 400 && screen.height == 800) {
    check(log, count_colour(screen, Rect{0, 0, 100, 800}, 0, 0, 0, 0) == 100 * 800, "off-display part is black");
    const std::uint8_t* list = screen.pixel(300, 700);
    check(log, list[0] == 0xE9 && list[1] == 0xE9 && list[2] == 0xE9, "on-display part is copied");
  }
}

LRESULT CALLBACK plain_window(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

// PrintWindow paints a window of this process (Wine paints nothing for other processes).
void check_paint_own_window(CheckLog& log) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = plain_window;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = CreateSolidBrush(RGB(0x12, 0x34, 0xAB));
  wc.lpszClassName = L"quelora-paint-test";
  RegisterClassW(&wc);
  HWND own = CreateWindowExW(0, wc.lpszClassName, L"paint", WS_POPUP | WS_VISIBLE, 1200, 0, 200, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
  Win32ScreenCapture capture;
  const auto frame = capture.paint_window(reinterpret_cast<WindowHandle>(own), 200, 100);
  check(log, frame && count_colour(*frame, Rect{0, 0, 200, 100}, 0x12, 0x34, 0xAB, 0) > 15000,
        "a window painted into a bitmap keeps its colours (RGB order)");
  DestroyWindow(own);
  DeleteObject(wc.hbrBackground);
  check(log, !capture.paint_window(0x7FFF0000u, 100, 100).has_value(), "an invalid window gives no frame");
}

void save_client_screenshot(CheckLog& log, Session& s) {
  const std::wstring dir = own_dir() + L"\\client-shots";
  CreateDirectoryW(dir.c_str(), nullptr);
  check(log, save_screenshot(reinterpret_cast<HWND>(s.hwnd), dir + L"\\chat_client.png"),
        "a screenshot of the client is saved");
}

void check_clicks_and_keys(CheckLog& log, Session& s) {
  const int row_center_x = (s.layout.sidebar_w + s.layout.chat_start_x) / 2;
  click(s, row_center_x, testclient::row_top(s.layout, 2) + testclient::kRowHeight / 2);
  check(log, wait_for_line(s, "open\t李四"), "a posted click opens a session row");
  check(log, count_colour(grab(s), row_strip(s, 2), 0x95, 0xEC, 0x69, 0) > 5000, "the clicked row turns green");

  s.clipboard.set_text("不该发出");
  paste_and_enter(s);
  check(log, wait_for_line(s, "ignored\t李四\tEnter"), "keys without input focus send nothing");

  click(s, 700, 750 - s.layout.input_h / 2);
  check(log, wait_for_line(s, "focus\tinput"), "a posted click focuses the input box");
  const std::string reply = "好的，周末见 😀 ok";
  check(log, s.clipboard.set_text(reply), "clipboard holds the reply");
  paste_and_enter(s);
  check(log, wait_for_line(s, "sent\t李四\t" + reply), "Ctrl+V and Enter send the clipboard text");
  const Rect bottom{s.layout.chat_start_x, 750 - s.layout.input_h - 60, 1100, 750 - s.layout.input_h};
  check(log, count_colour(grab(s), bottom, 0x95, 0xEC, 0x69, 0) > 500, "the sent bubble shows at the bottom");
}

void check_inbox(CheckLog& log, Session& s) {
  write_text_file(s.dir + L"\\inbox.tmp", "in 王五: 新消息来了\n");
  MoveFileW((s.dir + L"\\inbox.tmp").c_str(), (s.dir + L"\\inbox.txt").c_str());
  const bool taken = wait_until(
      s.clock, 5, [&] { return GetFileAttributesW((s.dir + L"\\inbox.txt").c_str()) == INVALID_FILE_ATTRIBUTES; });
  check(log, taken, "the client takes the inbox file");
  const int avatar_right = s.layout.sidebar_w + testclient::kAvatarInset + testclient::kAvatarSize;
  const int top = testclient::row_top(s.layout, 0) + testclient::kAvatarInset;
  const Rect badge{avatar_right - 12, top - 10, avatar_right + 10, top + 12};
  check(log, count_colour(grab(s), badge, 0xFA, 0x51, 0x51, 0) > 100, "a new message puts a badged row on top");
}

void check_placement(CheckLog& log, Session& s) {
  check(log, s.windows.move_window(s.hwnd, -3000, -3000, 1000, 700), "move far off-screen");
  check(log, s.windows.window_rect(s.hwnd) == Rect{-3000, -3000, -2000, -2300}, "parked rectangle");
  const Capture parked = grab_wechat_window(s.windows, s.capture, s.hwnd);
  check(log, parked.frame && parked.frame->width == 1000 && parked.frame->height == 700,
        "a parked window still gives a frame of its size");
  check(log, s.windows.send_to_bottom(s.hwnd), "send to the bottom of the z-order");
  const auto order = s.windows.top_level_windows();
  const auto at = std::find(order.begin(), order.end(), s.hwnd);
  const bool below_visible = std::none_of(
      at, order.end(), [&](WindowHandle w) { return w != s.hwnd && IsWindowVisible(reinterpret_cast<HWND>(w)); });
  check(log, at != order.end() && below_visible, "no visible window lies below the client");
  ShowWindow(reinterpret_cast<HWND>(s.hwnd), SW_MINIMIZE);
  check(log, s.windows.is_iconic(s.hwnd), "minimised");
  check(log, s.windows.show(s.hwnd, platform::ShowCommand::restore) && !s.windows.is_iconic(s.hwnd), "restored");
  check(log, s.windows.move_window(s.hwnd, 0, 0, 1100, 750), "moved back");
  check(log, s.windows.window_rect(s.hwnd) == Rect{0, 0, 1100, 750}, "rectangle after moving back");
}

void check_process_table(CheckLog& log, Session& s) {
  const auto list = s.processes.list();
  const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.pid == s.client.pid; });
  check(log,
        entry != list.end() && entry->name == "test_chat_client.exe" &&
            entry->command_line.find("--scenario") != std::string::npos,
        "the client's name and command line", entry != list.end() ? entry->command_line : "<missing>");
  check(log, s.processes.terminate(s.client.pid), "terminate the client");
  check(log, WaitForSingleObject(s.client.process, 5000) == WAIT_OBJECT_0, "the client ends");
}

// The v4 class, and --keep-on-top holding the window above another one against a lowering.
void check_version_4_on_top(CheckLog& log, Session& s) {
  Child v4 =
      start_child(quoted(own_dir() + L"\\test_chat_client.exe") + L" --v4 --keep-on-top --size 1000x700 --pos 20,30");
  ClientWindow found;
  wait_until(s.clock, 10, [&] { return (found = get_wechat_hwnd(s.windows)).handle != 0; });
  check(log, found.version == 4 && s.windows.class_name(found.handle) == "Qt51514QWindowIcon", "version 4 by class");
  check(log, s.windows.window_rect(found.handle) == Rect{20, 30, 1020, 730}, "--size and --pos place the window");
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  s.windows.send_to_bottom(found.handle);
  const auto order = s.windows.top_level_windows();
  const auto client_at = std::find(order.begin(), order.end(), found.handle);
  const auto other_at = std::find(order.begin(), order.end(), reinterpret_cast<WindowHandle>(other));
  check(log, client_at < other_at && other_at != order.end(), "--keep-on-top stays above a lowering");
  DestroyWindow(other);
  stop_child(v4);
}

}  // namespace

int main() {
  Session s;
  CheckLog log;
  s.windows.make_process_dpi_aware();
  s.dir = scratch_dir(L"client-window");
  s.transcript = s.dir + L"\\transcript.txt";
  write_text_file(s.dir + L"\\scenario.txt", kScenario);
  s.client = start_child(quoted(own_dir() + L"\\test_chat_client.exe") + L" --shell --scenario " +
                         quoted(s.dir + L"\\scenario.txt") + L" --transcript " + quoted(s.transcript) + L" --inbox " +
                         quoted(s.dir + L"\\inbox.txt"));
  if (!check(log, s.client.process != nullptr && wait_for_line(s, "ready"), "the test client starts")) {
    stop_child(s.client);
    return finish(log, "client_window_test");
  }
  s.clock.sleep(0.5);
  check_locator(log, s);
  check_capture(log, s);
  save_client_screenshot(log, s);
  check_clicks_and_keys(log, s);
  check_inbox(log, s);
  check_placement(log, s);
  check_process_table(log, s);
  stop_child(s.client);
  check_version_4_on_top(log, s);
  check_paint_own_window(log);
  return finish(log, "client_window_test");
}
