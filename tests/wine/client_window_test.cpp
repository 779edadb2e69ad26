// The Win32 layer and the client-window code against the test chat client, a separate
// process: the locator, capture (under Wine through the screen fallback, so the client stays
// visible and on top), the client's states, posted clicks (also into a framed window's client
// area), clipboard and keystrokes, placement and the process table. The client reports what it received in its transcript. A screenshot of the client
// goes to client-shots/ beside this program. Where the client draws its parts is the measured
// skin's (platform/sim/client_skin.h), at the skin and scale the client was started with.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "clientwin/client_coordinates.h"
#include "clientwin/window_capture.h"
#include "clientwin/window_locator.h"
#include "clientwin/window_state.h"
#include "platform/portable/system_clock.h"
#include "platform/sim/client_skin.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/input.h"
#include "platform/win32/processes.h"
#include "platform/win32/screen_capture.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_system.h"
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
using platform::sim::ClientSkin;
using platform::sim::Rgb;
using platform::sim::SkinId;

constexpr int kWidth = 1100;
constexpr int kHeight = 750;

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
  ClientSkin skin = platform::sim::client_skin(SkinId::v39_light, 1.0);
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

// Brings the client forward with this thread's input attached, then Ctrl+V and/or Enter.
void keys(Session& s, bool paste, bool enter) {
  const std::uint32_t client_thread = s.windows.window_thread_id(s.hwnd);
  const std::uint32_t own_thread = s.windows.current_thread_id();
  const bool attached = s.windows.attach_thread_input(own_thread, client_thread, true);
  s.windows.set_foreground_window(s.hwnd);
  s.clock.sleep(0.05);
  if (paste) {
    s.input.key_event(VK_CONTROL, false);
    press(s, 'V');
    s.input.key_event(VK_CONTROL, true);
    s.clock.sleep(0.05);
  }
  if (enter) press(s, VK_RETURN);
  s.clock.sleep(0.1);
  if (attached) s.windows.attach_thread_input(own_thread, client_thread, false);
}

void paste_and_enter(Session& s) { keys(s, true, true); }

int count(const Image& frame, const Rect& area, Rgb colour, int tolerance = 0) {
  return count_colour(frame, area, colour.r, colour.g, colour.b, tolerance);
}

// The strip of a session row above its avatar: the selection's colour or the list's, no text.
Rect row_margin(const ClientSkin& skin, int row) {
  const int top = skin.row_top(row);
  return Rect{skin.px.sidebar_w, top, skin.pane_left() - 1, top + skin.px.avatar_top};
}

void click_row(Session& s, int row) {
  click(s, (s.skin.px.sidebar_w + s.skin.pane_left()) / 2, s.skin.row_top(row) + s.skin.px.row_pitch / 2);
}

void click_text_area(Session& s, int width, int height) {
  const Rect area = s.skin.text_area(width, height);
  click(s, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
}

// The unread dot (3.9) or numbered disc (4.x) on a row's avatar: at least two thirds of the
// disc around the avatar's top-right corner, and the disc's colour straight above that corner,
// over the number a 4.x disc carries.
bool shows_badge(const Image& frame, const ClientSkin& skin, int row) {
  const int cx = skin.px.sidebar_w + skin.px.avatar_left + skin.px.avatar;
  const int cy = skin.row_top(row) + skin.px.avatar_top;
  const int r = skin.px.badge_r;
  const double disc = 3.14159 * (r + 0.5) * (r + 0.5);
  const Rect around{cx - r - 2, cy - r - 2, cx + r + 3, cy + r + 3};
  return count(frame, around, skin.colours.badge) >= disc * 2 / 3 &&
         count(frame, Rect{cx - 1, cy - r + 2, cx + 2, cy - r + 3}, skin.colours.badge) == 3;
}

// The newest message's bubble: its bottom edge a bubble gap above the history's bottom, a
// line high; outgoing bubbles end at the skin's distance from the right edge, incoming ones
// begin at its distance from the pane. Checked on the bubble's padding beside the text, on the
// column just outside that edge (the pane, or the chat avatar beside it: none of the bubble's
// colour) and on the pane above and below.
std::string newest_bubble_misplaced(const Image& frame, const ClientSkin& skin, int width, int height, bool outgoing,
                                    int bubbles_above = 0) {
  const auto& px = skin.px;
  const Rect band = skin.history(width, height);
  int bottom = band.bottom - px.bubble_gap;
  for (int i = 0; i < bubbles_above; ++i) bottom -= px.bubble_line_h + px.bubble_gap;
  const int top = bottom - px.bubble_line_h;
  const int inner_top = top + px.bubble_radius + 1;
  const int inner_bottom = bottom - px.bubble_radius - 1;
  const Rgb face = outgoing ? skin.colours.bubble_out : skin.colours.bubble_in;
  const int edge = outgoing ? width - px.bubble_from_right : skin.pane_left() + px.bubble_left;
  const Rect padding = outgoing ? Rect{edge - px.bubble_pad_x + 2, inner_top, edge - 1, inner_bottom}
                                : Rect{edge + 1, inner_top, edge + px.bubble_pad_x - 2, inner_bottom};
  const Rect outside =
      outgoing ? Rect{edge, inner_top, edge + 1, inner_bottom} : Rect{edge - 1, inner_top, edge, inner_bottom};
  const int face_px = count(frame, padding, face);
  const int outside_px = count(frame, outside, face);
  const int above = count(frame, Rect{padding.left, top - 2, padding.right, top}, skin.colours.pane);
  const int below = count(frame, Rect{padding.left, bottom, padding.right, bottom + 2}, skin.colours.pane);
  if (face_px == padding.width() * padding.height() && outside_px == 0 && above == padding.width() * 2 &&
      below == padding.width() * 2) {
    return "";
  }
  return "face " + std::to_string(face_px) + " of " + std::to_string(padding.width() * padding.height()) +
         ", face past the edge " + std::to_string(outside_px) + ", pane above " + std::to_string(above) + ", below " +
         std::to_string(below) + " of " + std::to_string(padding.width() * 2);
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

// What Wine can show of the client's states: shown or hidden, its integrity level (Wine gives
// every process ours) and display affinity (Wine's answers none); a black painting covered by
// another window is not replaced by the screen.
void check_states(CheckLog& log, Session& s) {
  check(log, window_obstacle(s.windows, s.hwnd) == WindowObstacle::none, "a shown client has no obstacle");
  ShowWindow(reinterpret_cast<HWND>(s.hwnd), SW_HIDE);
  check(log, window_obstacle(s.windows, s.hwnd) == WindowObstacle::hidden, "a hidden client is named hidden");
  ShowWindow(reinterpret_cast<HWND>(s.hwnd), SW_SHOWNOACTIVATE);
  check(log, window_obstacle(s.windows, s.hwnd) == WindowObstacle::none, "shown again");
  const std::optional<ClientMapping> mapping = client_mapping(s.windows, s.hwnd);
  check(log, mapping && mapping->is_identity(), "a frameless client counts from its window's corner",
        mapping ? std::to_string(mapping->offset_x) + "," + std::to_string(mapping->offset_y) + " x" +
                      std::to_string(mapping->scale)
                : "<none>");

  // A button, not a static control: WindowFromPoint passes through a static one (it answers
  // the hit test with HTTRANSPARENT), as it would not through another program's window.
  HWND cover = CreateWindowExW(WS_EX_TOPMOST, L"BUTTON", L"cover", WS_POPUP | WS_VISIBLE, 450, 300, 200, 150, nullptr,
                               nullptr, nullptr, nullptr);
  s.clock.sleep(0.3);
  check(log, s.windows.window_at(550, 375) == reinterpret_cast<WindowHandle>(cover), "the cover shows at the centre");
  const Capture covered = grab_wechat_window(s.windows, s.capture, s.hwnd);
  check(log, covered.frame && frame_is_blank(*covered.frame),
        "a covered client's black painting stays black: no other program's pixels");
  DestroyWindow(cover);
  s.clock.sleep(0.3);
  check(log, s.windows.window_at(550, 375) == s.hwnd, "the client shows at its centre again");
}

void check_capture(CheckLog& log, Session& s) {
  const Capture shot = grab_wechat_window(s.windows, s.capture, s.hwnd);
  const bool sized = shot.frame && shot.frame->width == kWidth && shot.frame->height == kHeight;
  check(log, sized, "capture is 1100x750");
  if (!sized) return;
  const Image& frame = *shot.frame;
  const ClientSkin& skin = s.skin;
  const auto& px = skin.px;
  check(log, shot.scale == 1.0 && shot.rect == Rect{0, 0, kWidth, kHeight}, "capture rectangle and scale");
  // 张三 is open (second row: 文件传输助手, 张三, 李四 in order of mention).
  const Rect open_margin = row_margin(skin, 1);
  check(log, count(frame, open_margin, skin.colours.selected) == open_margin.width() * open_margin.height(),
        "the open row shows the selection's band");
  check(log,
        count(frame, row_margin(skin, 0), skin.colours.selected) == 0 &&
            count(frame, row_margin(skin, 2), skin.colours.selected) == 0,
        "other rows show no selection");
  check(log,
        count(frame, Rect{px.sidebar_w - 1, 0, px.sidebar_w, kHeight}, skin.colours.icon_bar) == kHeight &&
            count(frame, Rect{skin.pane_left() - 1, 0, skin.pane_left(), kHeight}, skin.colours.list_border) == kHeight,
        "the icon bar and the session list end where the skin says");
  const int pane_w = kWidth - skin.pane_left();
  check(log,
        count(frame, Rect{skin.pane_left(), px.header_line, kWidth, px.header_line + 1}, skin.colours.header_line) ==
            pane_w,
        "the header line lies where the skin says");
  const int separator = skin.input_area(kWidth, kHeight).top;
  check(log, count(frame, Rect{skin.pane_left(), separator, kWidth, separator + 1}, skin.colours.separator) == pane_w,
        "the input area's separator lies where the skin says");
  const Rect send = skin.send_button(kWidth, kHeight);
  check(log,
        count(frame, Rect{send.left, send.top, send.left + 4, send.bottom}, skin.colours.send_button) ==
            4 * send.height(),
        "the send button lies where the skin says");
  check(log, newest_bubble_misplaced(frame, skin, kWidth, kHeight, true).empty(),
        "the newest (outgoing) bubble lies where the skin says",
        newest_bubble_misplaced(frame, skin, kWidth, kHeight, true));
  check(log, newest_bubble_misplaced(frame, skin, kWidth, kHeight, false, 1).empty(),
        "the incoming bubble above it lies where the skin says",
        newest_bubble_misplaced(frame, skin, kWidth, kHeight, false, 1));
  check(log, count(frame, skin.history(kWidth, kHeight), skin.colours.pane) > 100000,
        "the history background is the pane's colour");
  check(log, shows_badge(frame, skin, 2), "the unread row has a red dot on its avatar");
  check(log, !shows_badge(frame, skin, 1), "a read row has none");
  check(log, count_colour(frame, Rect{0, 0, kWidth, kHeight}, 0x19, 0x19, 0x19, 24) > 200, "dark text is drawn");

  // Off the display the copy is black; on it, the session list's colour at screen (200, 600).
  const Image screen = s.capture.copy_screen(Rect{-100, -100, 300, 700});
  check(log, screen.width == 400 && screen.height == 800, "screen copy has the area's size");
  if (screen.width == 400 && screen.height == 800) {
    check(log, count_colour(screen, Rect{0, 0, 100, 800}, 0, 0, 0, 0) == 100 * 800, "off-display part is black");
    check(log, count(screen, Rect{300, 700, 301, 701}, skin.colours.list) == 1, "on-display part is copied");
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

// Drops commands into the client's inbox; true once the client took them.
bool drop(Session& s, const std::string& commands) {
  write_text_file(s.dir + L"\\inbox.tmp", commands);
  MoveFileW((s.dir + L"\\inbox.tmp").c_str(), (s.dir + L"\\inbox.txt").c_str());
  return wait_until(s.clock, 5,
                    [&] { return GetFileAttributesW((s.dir + L"\\inbox.txt").c_str()) == INVALID_FILE_ATTRIBUTES; });
}

void check_clicks_and_keys(CheckLog& log, Session& s) {
  click_row(s, 2);
  check(log, wait_for_line(s, "open\t李四"), "a posted click opens a session row");
  const Rect clicked = row_margin(s.skin, 2);
  check(log, count(grab(s), clicked, s.skin.colours.selected) == clicked.width() * clicked.height(),
        "the clicked row shows the selection's band");

  s.clipboard.set_text("不该发出");
  paste_and_enter(s);
  check(log, wait_for_line(s, "ignored\t李四\tEnter"), "keys without input focus send nothing");

  click_text_area(s, kWidth, kHeight);
  check(log, wait_for_line(s, "focus\tinput"), "a posted click in the skin's text area focuses the input box");
  const std::string reply = "好的，周末见 😀 ok";
  check(log, s.clipboard.set_text(reply), "clipboard holds the reply");
  paste_and_enter(s);
  check(log, wait_for_line(s, "sent\t李四\t" + reply), "Ctrl+V and Enter send the clipboard text");
  // The sent message moved 李四 to the top row.
  const std::string sent_misplaced = newest_bubble_misplaced(grab(s), s.skin, kWidth, kHeight, true);
  check(log, sent_misplaced.empty(), "the sent bubble shows at the bottom of the history", sent_misplaced);

  // By default an owner's switch (through the inbox) leaves the box's focus and text alone:
  // what was pasted in 李四 goes out in 张三.
  s.clipboard.set_text("换过去了");
  keys(s, true, false);
  check(log, drop(s, "open 张三\n"), "the client takes the owner's switch");
  keys(s, false, true);
  check(log, wait_for_line(s, "sent\t张三\t换过去了"), "the box keeps its text and focus across an owner's switch");
}

void check_inbox(CheckLog& log, Session& s) {
  check(log, drop(s, "in 王五: 新消息来了\n"), "the client takes the inbox file");
  check(log, shows_badge(grab(s), s.skin, 0), "a new message puts a badged row on top");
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
  check(log, window_obstacle(s.windows, s.hwnd) == WindowObstacle::minimised, "a minimised client is named so");
  check(log, s.windows.show(s.hwnd, platform::ShowCommand::restore) && !s.windows.is_iconic(s.hwnd), "restored");
  check(log, s.windows.move_window(s.hwnd, 0, 0, 1100, 750), "moved back");
  check(log, s.windows.window_rect(s.hwnd) == Rect{0, 0, 1100, 750}, "rectangle after moving back");
}

void check_process_table(CheckLog& log, Session& s) {
  const auto list = s.processes.list();
  const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.pid == s.client.pid; });
  check(log,
        entry != list.end() && entry->name == "Weixin.exe" &&
            entry->command_line.find("--scenario") != std::string::npos,
        "the client's name and command line", entry != list.end() ? entry->command_line : "<missing>");
  check(log, s.processes.terminate(s.client.pid), "terminate the client");
  check(log, WaitForSingleObject(s.client.process, 5000) == WAIT_OBJECT_0, "the client ends");
}

// A 4.x skin at 150 %: the 4.x class, the skin's parts at that scale, the same list width and
// the box at the bottom after a resize, clicks found through the scaled rows and text area,
// --draft per-conversation, and --keep-on-top holding the window above another one.
void check_v4_skin_at_scale(CheckLog& log, Session& s) {
  s.skin = platform::sim::client_skin(SkinId::v4_dark, 1.5);
  s.transcript = s.dir + L"\\transcript-v4.txt";
  write_text_file(s.dir + L"\\scenario-v4.txt", "in 张三: 你好\nin 李四: 在吗\nopen 张三\n");
  s.client = start_child(quoted(own_dir() + L"\\Weixin.exe") +
                         L" --skin v4_dark --scale 1.5 --draft per-conversation --keep-on-top --size 1000x700 "
                         L"--pos 20,30 --scenario " +
                         quoted(s.dir + L"\\scenario-v4.txt") + L" --transcript " + quoted(s.transcript));
  check(log, wait_for_line(s, "ready"), "the client starts with a 4.x skin at 150 %");
  ClientWindow found;
  wait_until(s.clock, 10, [&] { return (found = get_wechat_hwnd(s.windows)).handle != 0; });
  s.hwnd = found.handle;
  check(log, found.version == 4 && s.windows.class_name(found.handle) == "Qt51514QWindowIcon", "version 4 by class");
  check(log, s.windows.window_rect(found.handle) == Rect{20, 30, 1020, 730}, "--size and --pos place the window");

  const ClientSkin& skin = s.skin;
  const auto box_drawn = [&](const Image& frame, int width, int height) {
    const int top = height - skin.px.box_top_from_bottom;
    const int left = skin.pane_left() + skin.px.box_left + 1;
    const int right = width - skin.px.box_from_right - 1;
    return count(frame, Rect{left, top, right, top + 1}, skin.colours.separator) == right - left;
  };
  // The list ends where the pane begins: its edge's colour left of it, the pane's right of it.
  const auto list_ends_at_pane = [&](const Image& frame, int height) {
    const Rect band = skin.history(frame.width, height);
    const int x = skin.pane_left();
    const Rect list_side{x - 1, band.top, x, band.bottom};
    const Rect pane_side{x, band.top, x + 3, band.top + 40};
    return count(frame, list_side, skin.colours.list_border) == list_side.height() &&
           count(frame, pane_side, skin.colours.pane) == pane_side.width() * pane_side.height();
  };
  Image frame = grab(s);
  const Rect open_margin = row_margin(skin, 0);
  check(log, frame.width == 1000 && frame.height == 700, "capture is 1000x700");
  check(log, count(frame, open_margin, skin.colours.selected) == open_margin.width() * open_margin.height(),
        "the open row shows the 4.x selection at its scaled place");
  check(log, list_ends_at_pane(frame, 700), "the scaled session list ends where the skin says");
  check(log, box_drawn(frame, 1000, 700), "the outlined box lies where the skin says at 150 %");
  check(log, newest_bubble_misplaced(frame, skin, 1000, 700, false).empty(),
        "the newest bubble lies where the skin says at 150 %", newest_bubble_misplaced(frame, skin, 1000, 700, false));
  check(log, shows_badge(frame, skin, 1), "the unread row has a numbered disc on its avatar");

  check(log, s.windows.move_window(s.hwnd, 20, 30, 1300, 800), "resize to 1300x800");
  frame = grab(s);
  check(log, frame.width == 1300 && frame.height == 800, "capture is 1300x800");
  check(log, list_ends_at_pane(frame, 800), "the session list keeps its width on a wider window");
  check(log, box_drawn(frame, 1300, 800), "the box follows the window's bottom and right edges");
  check(log, newest_bubble_misplaced(frame, skin, 1300, 800, false).empty(),
        "the history follows the box after a resize", newest_bubble_misplaced(frame, skin, 1300, 800, false));

  // Each conversation keeps its own draft: the text pasted in 张三 stays there.
  click_text_area(s, 1300, 800);
  check(log, wait_for_line(s, "focus\tinput"), "a click in the scaled text area focuses the box");
  s.clipboard.set_text("张三的草稿");
  keys(s, true, false);
  click_row(s, 1);
  check(log, wait_for_line(s, "open\t李四"), "a click on a scaled row opens it");
  keys(s, false, true);
  check(log, wait_for_line(s, "ignored\t李四\tEnter"), "opening a conversation leaves the box unfocused");
  click_text_area(s, 1300, 800);
  s.clipboard.set_text("给李四");
  paste_and_enter(s);
  check(log, wait_for_line(s, "sent\t李四\t给李四"), "the other conversation's box starts empty");
  click_row(s, 1);  // 李四 moved to the top with its message; 张三 is second now
  check(log, wait_for_line(s, "open\t张三"), "the first conversation opens again");
  click_text_area(s, 1300, 800);
  keys(s, false, true);
  check(log, wait_for_line(s, "sent\t张三\t张三的草稿"), "its draft came back with it");

  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  s.windows.send_to_bottom(found.handle);
  const auto order = s.windows.top_level_windows();
  const auto client_at = std::find(order.begin(), order.end(), found.handle);
  const auto other_at = std::find(order.begin(), order.end(), reinterpret_cast<WindowHandle>(other));
  check(log, client_at < other_at && other_at != order.end(), "--keep-on-top stays above a lowering");
  DestroyWindow(other);
  stop_child(s.client);
}

// An English client's lone main window titled "Weixin", with a title bar and borders, sending
// with Ctrl+Enter: it is found and never hidden, a click mapped into its client area reaches
// the text area, and Enter alone leaves the text in the box.
void check_framed_english_client(CheckLog& log, Session& s) {
  s.transcript = s.dir + L"\\transcript-framed.txt";
  s.skin = platform::sim::client_skin(SkinId::v39_light, 1.0);
  s.client = start_child(quoted(own_dir() + L"\\Weixin.exe") + L" --title Weixin --framed --send-key ctrl-enter "
                         L"--pos 40,40 --size 1100x750 --scenario " +
                         quoted(s.dir + L"\\scenario.txt") + L" --transcript " + quoted(s.transcript));
  check(log, wait_for_line(s, "ready"), "the framed English client starts");
  ClientWindow found;
  wait_until(s.clock, 10, [&] { return (found = get_wechat_hwnd(s.windows)).handle != 0; });
  s.hwnd = found.handle;
  for (int lookup = 1; lookup < 10; ++lookup) found = get_wechat_hwnd(s.windows);
  check(log, found.handle == s.hwnd && s.windows.title(found.handle) == "Weixin",
        "the lone \"Weixin\" window is the main window");
  check(log, IsWindowVisible(reinterpret_cast<HWND>(s.hwnd)) != FALSE, "it stays visible across 10 lookups");

  const std::optional<ClientMapping> mapping = client_mapping(s.windows, s.hwnd);
  RECT client{};
  GetClientRect(reinterpret_cast<HWND>(s.hwnd), &client);
  check(log, mapping && mapping->offset_x > 0 && mapping->offset_y > mapping->offset_x,
        "the client area starts inside the frame, below the title bar",
        mapping ? std::to_string(mapping->offset_x) + "," + std::to_string(mapping->offset_y) : "<none>");
  // The text area's centre as the capture shows it: client pixels plus the frame's offset.
  const Rect area = s.skin.text_area(client.right, client.bottom);
  const ClientPoint point = to_client_point(mapping.value_or(ClientMapping{}),
                                            (area.left + area.right) / 2.0 + mapping.value_or(ClientMapping{}).offset_x,
                                            (area.top + area.bottom) / 2.0 + mapping.value_or(ClientMapping{}).offset_y);
  click(s, point.x, point.y);
  check(log, wait_for_line(s, "focus\tinput"), "a mapped click reaches the framed client's text area");

  s.clipboard.set_text("Ctrl+Enter 模式");
  paste_and_enter(s);
  s.clock.sleep(0.5);
  check(log, !has_line(s, "sent\t张三\tCtrl+Enter 模式"), "set to Ctrl+Enter, Enter alone sends nothing");
  const std::uint32_t client_thread = s.windows.window_thread_id(s.hwnd);
  const bool attached = s.windows.attach_thread_input(s.windows.current_thread_id(), client_thread, true);
  s.windows.set_foreground_window(s.hwnd);
  s.clock.sleep(0.05);
  s.input.key_event(VK_CONTROL, false);
  press(s, VK_RETURN);
  s.input.key_event(VK_CONTROL, true);
  if (attached) s.windows.attach_thread_input(s.windows.current_thread_id(), client_thread, false);
  check(log, wait_for_line(s, "sent\t张三\tCtrl+Enter 模式\\n"), "Ctrl+Enter sends the box, line break included");
  stop_child(s.client);
}

// Only the login window open: no main window, and the lookup says so.
void check_login_only(CheckLog& log, Session& s) {
  s.transcript = s.dir + L"\\transcript-login.txt";
  s.client = start_child(quoted(own_dir() + L"\\Weixin.exe") + L" --login --transcript " + quoted(s.transcript));
  check(log, wait_for_line(s, "ready"), "the login window opens");
  ClientWindow found;
  wait_until(s.clock, 10, [&] { return (found = get_wechat_hwnd(s.windows)).login_only; });
  check(log, found.handle == 0 && found.login_only && found.version == 3, "only the login window is found");
  stop_child(s.client);
}

}  // namespace

int main() {
  Session s;
  CheckLog log;
  s.windows.make_process_dpi_aware();
  s.dir = scratch_dir(L"client-window");
  s.transcript = s.dir + L"\\transcript.txt";
  write_text_file(s.dir + L"\\scenario.txt", kScenario);
  s.client = start_child(quoted(own_dir() + L"\\Weixin.exe") + L" --shell --scenario " +
                         quoted(s.dir + L"\\scenario.txt") + L" --transcript " + quoted(s.transcript) + L" --inbox " +
                         quoted(s.dir + L"\\inbox.txt"));
  if (!check(log, s.client.process != nullptr && wait_for_line(s, "ready"), "the test client starts")) {
    stop_child(s.client);
    return finish(log, "client_window_test");
  }
  s.clock.sleep(0.5);
  check_locator(log, s);
  check_states(log, s);
  check_capture(log, s);
  save_client_screenshot(log, s);
  check_clicks_and_keys(log, s);
  check_inbox(log, s);
  check_placement(log, s);
  check_process_table(log, s);
  stop_child(s.client);
  check_v4_skin_at_scale(log, s);
  check_framed_english_client(log, s);
  check_login_only(log, s);
  check_paint_own_window(log);
  return finish(log, "client_window_test");
}
