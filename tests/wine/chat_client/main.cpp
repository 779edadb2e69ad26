// A stand-in for the chat client's main window, for end-to-end tests and the demo. It is
// built as Weixin.exe, the real client's executable name, which the locator checks.
//
//   Weixin.exe [--skin NAME] [--scale S] [--short-input] [--draft kept|per-conversation]
//              [--v4] [--title T] [--size WxH] [--pos X,Y] [--shell] [--keep-on-top]
//              [--framed] [--send-key enter|ctrl-enter] [--login]
//              [--scenario FILE] [--inbox FILE] [--transcript FILE] [--timeline FILE]
//
// The window draws the real client's look measured on captures (tests/fixtures/skins/skins.json):
// --skin v39_light (default), v4_dark or v4_light, at --scale S (1 = 100 %, 0.5 to 4); every
// length is the table's, so the session list keeps its width when the window is resized.
// --short-input draws the 3.9 input area as the owner left it after dragging its separator
// down. The window class is the 3.9 client's or, for a 4.x skin, the 4.x client's; --v4 is
// short for --skin v4_dark.
// --draft says what the input box does when another conversation opens:
//   kept (default)    an owner's switch through the inbox leaves the box's focus and text as
//                     they were; a click on a row empties the box and leaves it unfocused
//   per-conversation  every conversation keeps its own text: the box's text stays with the
//                     conversation left, the opened one's comes back, and the box is unfocused
//
// --scenario loads conversations (format in scenario.h); --inbox names a drop-in file that
// is applied and deleted whenever it appears (write it elsewhere and rename it into place;
// a first line "clear-input" empties the input box once the drop's other commands are applied,
// as the owner deleting the draft of the conversation then open; a line "window minimize",
// "window restore", "window hide" or "window show" does that to the window);
// --transcript receives one tab-separated UTF-8 line per event:
//   ready | open<TAB>name | focus<TAB>input | sent<TAB>conversation<TAB>text |
//   ignored<TAB>conversation<TAB>key   (Enter or Ctrl+V while the input box lacked focus)
// --timeline receives the same events and more, each after the milliseconds of the
// performance counter, for measuring the daemon's send against the owner's actions:
//   <ms> click<TAB>x<TAB>y     a left button press
//   <ms> key<TAB>Ctrl+V|Ctrl-up|Enter|F24<TAB>input|ignored   Ctrl-up: the Ctrl key released,
//                              the paste's last key; F24: the owner's harmless key, as the Wine
//                              checks inject it (it types nothing)
//   <ms> switch<TAB>name       the inbox opened another conversation, as when the owner switches
//                              meanwhile (the input box as --draft says)
//   <ms> switch<TAB>name<TAB>click   a click on a row opened another conversation
//   <ms> sent<TAB>conversation<TAB>text
//   <ms> moved<TAB>left<TAB>top<TAB>right<TAB>bottom   the window's rectangle changed, whoever
//                              moved it (another program, or the window system afterwards)
//   <ms> rows<TAB>name<TAB>x<TAB>y...   each whole session row's name and centre in screen
//                              coordinates, whenever the list's order or the window's place
//                              changed: where an injected click opens a conversation
// --framed gives the window a title bar and borders, so that its client area starts inside
// its rectangle. --send-key ctrl-enter sends with Ctrl+Enter, a plain Enter breaking the
// line, as the client's setting of that name does. --login shows only the client's login
// window (a small portrait window of the 3.9 login class) and no main window.
// --shell also creates a window titled "Weixin" of the same class, as the client's shell.
// --keep-on-top keeps the window above all others, also against requests to lower it: under
// Wine another process's window can only be captured from the screen.
#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/sim/client_skin.h"
#include "platform/win32/wide_text.h"
#include "tests/wine/chat_client/client_files.h"
#include "tests/wine/chat_client/client_paint.h"
#include "tests/wine/chat_client/scenario.h"
#include "tests/wine/chat_client/timeline_clock.h"

namespace {

using namespace quelora::testclient;
using quelora::Rect;
using quelora::platform::sim::InputHeight;
using quelora::platform::sim::SkinId;
using quelora::platform::win32::to_utf8;
using quelora::platform::win32::to_wide;

constexpr UINT_PTR kInboxTimer = 1;
// Short, so that an owner's switch written to the inbox lands within a few milliseconds.
constexpr UINT kInboxPeriodMs = 10;

enum class DraftOnSwitch { kept, per_conversation };

struct Options {
  SkinId skin = SkinId::v39_light;
  double scale = 1.0;
  InputHeight input_height = InputHeight::tall;
  DraftOnSwitch draft = DraftOnSwitch::kept;
  std::wstring title = L"微信";
  int x = 0;
  int y = 0;
  int width = 1100;
  int height = 750;
  bool shell = false;
  bool keep_on_top = false;
  bool framed = false;
  bool ctrl_enter_sends = false;
  bool login = false;
  std::wstring scenario;
  std::wstring inbox;
  std::wstring transcript;
  std::wstring timeline;
};

struct ClientState {
  Options options;
  ClientSkin skin;
  Scenario scenario;
  Fonts fonts;
  HBRUSH input_brush = nullptr;
  HWND edit = nullptr;
  WNDPROC edit_proc = nullptr;
  bool input_focused = false;  // the input box holds (or gets back on activation) the focus
  RECT noted_rect{};           // the window's rectangle the timeline last noted
  std::string noted_rows;      // the rows line the timeline last noted
};

ClientState* state_of(HWND hwnd) { return reinterpret_cast<ClientState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

std::string open_name(const ClientState& s) {
  return s.scenario.open >= 0 ? s.scenario.conversations[s.scenario.open].name : "";
}

void note(const ClientState& s, const std::string& event) {
  if (!s.options.timeline.empty()) append_line(s.options.timeline, counter_ms() + "\t" + event);
}

void record(const ClientState& s, const std::string& line) { append_line(s.options.transcript, line); }

SIZE client_size(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool inside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The edit control covers the skin's text area: typed text starts where the client's does.
void place_edit(HWND hwnd, const ClientState& s) {
  const SIZE size = client_size(hwnd);
  const Rect area = s.skin.text_area(size.cx, size.cy);
  MoveWindow(s.edit, area.left, area.top, std::max(1, area.width()), std::max(1, area.height()), TRUE);
}

std::string edit_text(HWND edit) {
  const int length = GetWindowTextLengthW(edit);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return to_utf8(text);
}

std::string one_line(std::string text) {
  for (std::size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    const std::size_t width = text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    text.replace(at, width, "\\n");
  }
  return text;
}

// The whole rows' names and centres on the screen, noted when they changed.
void note_rows(HWND hwnd, ClientState& s) {
  const SIZE size = client_size(hwnd);
  std::string line = "rows";
  for (std::size_t i = 0; i < s.scenario.conversations.size(); ++i) {
    const int row = static_cast<int>(i);
    if (s.skin.row_top(row) + s.skin.px.row_pitch > size.cy) break;
    POINT centre{(s.skin.px.sidebar_w + s.skin.pane_left()) / 2, s.skin.row_top(row) + s.skin.px.row_pitch / 2};
    ClientToScreen(hwnd, &centre);
    line += "\t" + s.scenario.conversations[i].name + "\t" + std::to_string(centre.x) + "\t" + std::to_string(centre.y);
  }
  if (line == s.noted_rows) return;
  s.noted_rows = line;
  note(s, line);
}

void send_input(HWND main, ClientState& s) {
  const std::string text = edit_text(s.edit);
  if (text.empty() || !send_in_open(s.scenario, text)) return;
  record(s, "sent\t" + open_name(s) + "\t" + one_line(text));
  note(s, "sent\t" + open_name(s) + "\t" + one_line(text));
  SetWindowTextW(s.edit, L"");
  InvalidateRect(main, nullptr, FALSE);
}

LRESULT CALLBACK edit_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  HWND main = GetParent(edit);
  ClientState* s = state_of(main);
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (msg == WM_KEYDOWN && wp == VK_RETURN && GetKeyState(VK_SHIFT) >= 0 && ctrl == s->options.ctrl_enter_sends) {
    note(*s, "key\tEnter\tinput");
    send_input(main, *s);
    return 0;
  }
  // Set to send with Ctrl+Enter, a plain Enter breaks the line (the edit's own Enter).
  if (msg == WM_KEYDOWN && wp == VK_RETURN && s->options.ctrl_enter_sends) note(*s, "key\tEnter\tline-break");
  if (msg == WM_CHAR && wp == '\r' && s->options.ctrl_enter_sends && !ctrl) {
    return CallWindowProcW(s->edit_proc, edit, msg, wp, lp);
  }
  if (msg == WM_KEYDOWN && wp == VK_F24) note(*s, "key\tF24\tinput");
  if (msg == WM_KEYUP && wp == VK_CONTROL) note(*s, "key\tCtrl-up\tinput");
  if (msg == WM_KEYDOWN && wp == 'V' && GetKeyState(VK_CONTROL) < 0) note(*s, "key\tCtrl+V\tinput");
  if (msg == WM_CHAR && (wp == '\r' || wp == '\n')) return 0;
  if (msg == WM_SETFOCUS) s->input_focused = true;
  return CallWindowProcW(s->edit_proc, edit, msg, wp, lp);
}

void focus_input(ClientState& s) {
  s.input_focused = true;
  SetFocus(s.edit);
  record(s, "focus\tinput");
}

void unfocus_input(HWND hwnd, ClientState& s) {
  s.input_focused = false;
  SetFocus(hwnd);
}

// The input box once a conversation was opened while `was_open` ("" for none) was open.
void box_after_open(HWND hwnd, ClientState& s, const std::string& was_open, bool by_click) {
  if (s.options.draft == DraftOnSwitch::kept) {
    if (!by_click) return;
    SetWindowTextW(s.edit, L"");
    unfocus_input(hwnd, s);
    return;
  }
  if (open_name(s) != was_open) {
    for (Conversation& c : s.scenario.conversations) {
      if (c.name == was_open) c.draft = edit_text(s.edit);
    }
    Conversation& now = s.scenario.conversations[s.scenario.open];
    SetWindowTextW(s.edit, to_wide(now.draft).c_str());
    now.draft.clear();
  }
  unfocus_input(hwnd, s);
}

void on_click(HWND hwnd, ClientState& s, int x, int y) {
  note(s, "click\t" + std::to_string(x) + "\t" + std::to_string(y));
  const SIZE size = client_size(hwnd);
  const int row = s.skin.row_at(x, y);
  if (inside(s.skin.text_area(size.cx, size.cy), x, y)) {
    focus_input(s);
  } else if (row >= 0 && row < static_cast<int>(s.scenario.conversations.size()) && y < size.cy) {
    const std::string was_open = open_name(s);
    open_conversation(s.scenario, row);
    box_after_open(hwnd, s, was_open, true);
    if (open_name(s) != was_open) note(s, "switch\t" + open_name(s) + "\tclick");
    record(s, "open\t" + open_name(s));
    InvalidateRect(hwnd, nullptr, FALSE);
    note_rows(hwnd, s);
  }
}

void on_key_without_input(const ClientState& s, WPARAM key) {
  if (key == VK_RETURN) {
    record(s, "ignored\t" + open_name(s) + "\tEnter");
    note(s, "key\tEnter\tignored");
  }
  if (key == 'V' && GetKeyState(VK_CONTROL) < 0) {
    record(s, "ignored\t" + open_name(s) + "\tCtrl+V");
    note(s, "key\tCtrl+V\tignored");
  }
  if (key == VK_F24) note(s, "key\tF24\tignored");
}

void note_move(HWND hwnd, ClientState& s) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  if (EqualRect(&r, &s.noted_rect)) return;
  s.noted_rect = r;
  note(s, "moved\t" + std::to_string(r.left) + "\t" + std::to_string(r.top) + "\t" + std::to_string(r.right) + "\t" +
              std::to_string(r.bottom));
  note_rows(hwnd, s);
}

// A drop's "window minimize|restore|hide|show" line: the owner minimising the client or
// closing it to the tray, and bringing it back.
void apply_window_command(HWND hwnd, const std::string& commands) {
  const struct {
    const char* line;
    int show;
  } actions[] = {{"window minimize\n", SW_MINIMIZE},
                 {"window restore\n", SW_RESTORE},
                 {"window hide\n", SW_HIDE},
                 {"window show\n", SW_SHOWNOACTIVATE}};
  for (const auto& action : actions) {
    if (commands.find(action.line) != std::string::npos) ShowWindow(hwnd, action.show);
  }
}

void poll_inbox(HWND hwnd, ClientState& s) {
  if (s.options.inbox.empty()) return;
  if (const auto commands = take_file(s.options.inbox)) {
    const std::string was_open = open_name(s);
    apply_script(s.scenario, *commands, true);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (open_name(s) != was_open) {
      box_after_open(hwnd, s, was_open, false);
      note(s, "switch\t" + open_name(s));
    }
    if (commands->starts_with("clear-input\n")) SetWindowTextW(s.edit, L"");
    apply_window_command(hwnd, *commands);
    note_rows(hwnd, s);
  }
}

void paint(HWND hwnd, HDC target, const ClientState& s) {
  const SIZE size = client_size(hwnd);
  HDC memory = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, size.cx, size.cy);
  HGDIOBJ old = SelectObject(memory, bitmap);
  paint_client(memory, s.skin, size.cx, size.cy, s.scenario, s.fonts);
  BitBlt(target, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ClientState* s = state_of(hwnd);
  if (s == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);  // the shell window
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      paint(hwnd, dc, *s);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(hwnd, reinterpret_cast<HDC>(wp), *s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGED:
      note_move(hwnd, *s);
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_SIZE:
      place_edit(hwnd, *s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      on_click(hwnd, *s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
    case WM_SETFOCUS:
      if (s->input_focused) SetFocus(s->edit);
      return 0;
    case WM_KEYDOWN:
      on_key_without_input(*s, wp);
      return 0;
    case WM_KEYUP:
      if (wp == VK_CONTROL) note(*s, "key\tCtrl-up\tignored");
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_CTLCOLOREDIT:
      SetBkColor(reinterpret_cast<HDC>(wp), colour_ref(s->skin.colours.input_bg));
      SetTextColor(reinterpret_cast<HDC>(wp), colour_ref(s->skin.colours.text));
      return reinterpret_cast<LRESULT>(s->input_brush);
    case WM_WINDOWPOSCHANGING:
      if (s->options.keep_on_top) reinterpret_cast<WINDOWPOS*>(lp)->flags |= SWP_NOZORDER;
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_TIMER:
      if (wp == kInboxTimer) poll_inbox(hwnd, *s);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// "AxB" with the given separator, both whole numbers.
bool parse_pair(const std::wstring& text, wchar_t separator, int& a, int& b) {
  wchar_t* end = nullptr;
  const long first = std::wcstol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != separator) return false;
  const wchar_t* second_start = end + 1;
  const long second = std::wcstol(second_start, &end, 10);
  if (end == second_start || *end != L'\0') return false;
  a = static_cast<int>(first);
  b = static_cast<int>(second);
  return true;
}

bool parse_scale(const std::wstring& text, double& scale) {
  wchar_t* end = nullptr;
  const double value = std::wcstod(text.c_str(), &end);
  if (end == text.c_str() || *end != L'\0' || !(value >= 0.5 && value <= 4.0)) return false;
  scale = value;
  return true;
}

bool parse_options(Options& o) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool ok = argv != nullptr;
  for (int i = 1; ok && i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == L"--v4") {
      o.skin = SkinId::v4_dark;
    } else if (has_value && arg == L"--skin") {
      ok = quelora::platform::sim::skin_from_name(to_utf8(argv[++i]), o.skin);
    } else if (has_value && arg == L"--scale") {
      ok = parse_scale(argv[++i], o.scale);
    } else if (arg == L"--short-input") {
      o.input_height = InputHeight::short_;
    } else if (has_value && arg == L"--draft") {
      const std::wstring mode = argv[++i];
      ok = mode == L"kept" || mode == L"per-conversation";
      o.draft = mode == L"per-conversation" ? DraftOnSwitch::per_conversation : DraftOnSwitch::kept;
    } else if (arg == L"--shell") {
      o.shell = true;
    } else if (arg == L"--keep-on-top") {
      o.keep_on_top = true;
    } else if (arg == L"--framed") {
      o.framed = true;
    } else if (arg == L"--login") {
      o.login = true;
    } else if (has_value && arg == L"--send-key") {
      const std::wstring key = argv[++i];
      ok = key == L"enter" || key == L"ctrl-enter";
      o.ctrl_enter_sends = key == L"ctrl-enter";
    } else if (has_value && arg == L"--title") {
      o.title = argv[++i];
    } else if (has_value && arg == L"--size") {
      ok = parse_pair(argv[++i], L'x', o.width, o.height);
    } else if (has_value && arg == L"--pos") {
      ok = parse_pair(argv[++i], L',', o.x, o.y);
    } else if (has_value && arg == L"--scenario") {
      o.scenario = argv[++i];
    } else if (has_value && arg == L"--inbox") {
      o.inbox = argv[++i];
    } else if (has_value && arg == L"--transcript") {
      o.transcript = argv[++i];
    } else if (has_value && arg == L"--timeline") {
      o.timeline = argv[++i];
    } else {
      ok = false;
    }
  }
  LocalFree(argv);
  return ok;
}

// The 3.9 client's window class, or the 4.x client's for a skin with the outlined box.
const wchar_t* class_name(const ClientSkin& skin) {
  return skin.outlined_box ? L"Qt51514QWindowIcon" : L"WeChatMainWndForPC";
}

HWND create_main_window(HINSTANCE instance, ClientState& s) {
  const Options& o = s.options;
  const DWORD frame = o.framed ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
  HWND hwnd = CreateWindowExW(o.keep_on_top ? WS_EX_TOPMOST : 0, class_name(s.skin), o.title.c_str(),
                              frame | WS_CLIPCHILDREN, o.x, o.y, o.width, o.height, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return nullptr;
  s.edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 10, 10, hwnd,
                           nullptr, instance, nullptr);
  SendMessageW(s.edit, WM_SETFONT, reinterpret_cast<WPARAM>(s.fonts.body), FALSE);
  SendMessageW(s.edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
  s.edit_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&edit_proc)));
  place_edit(hwnd, s);
  return hwnd;
}

// The login window alone: the client's login class, portrait, nothing inside.
int run_login_window(HINSTANCE instance, const Options& o) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wp, lp);
  };
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"WeChatLoginWndForPC";
  if (RegisterClassExW(&wc) == 0) return 4;
  HWND login = CreateWindowExW(0, wc.lpszClassName, o.title.c_str(), WS_POPUP | WS_VISIBLE, o.x, o.y, 380, 520,
                               nullptr, nullptr, instance, nullptr);
  if (login == nullptr) return 5;
  append_line(o.transcript, "ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  SetProcessDPIAware();
  ClientState s;
  if (!parse_options(s.options)) {
    MessageBoxW(nullptr,
                L"usage: Weixin [--skin v39_light|v4_dark|v4_light] [--scale S] [--short-input] "
                L"[--draft kept|per-conversation] [--v4] [--title T] [--size WxH] [--pos X,Y] [--shell] "
                L"[--keep-on-top] [--framed] [--send-key enter|ctrl-enter] [--login] [--scenario FILE] "
                L"[--inbox FILE] [--transcript FILE] [--timeline FILE]",
                L"Weixin", MB_OK);
    return 2;
  }
  if (s.options.login) return run_login_window(instance, s.options);
  s.skin = quelora::platform::sim::client_skin(s.options.skin, s.options.scale, s.options.input_height);
  if (!s.options.scenario.empty()) {
    const auto script = read_file(s.options.scenario);
    if (!script) return 3;
    apply_script(s.scenario, *script, false);
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.lpszClassName = class_name(s.skin);
  if (RegisterClassExW(&wc) == 0) return 4;
  s.fonts = create_fonts(s.skin);
  s.input_brush = CreateSolidBrush(colour_ref(s.skin.colours.input_bg));
  HWND hwnd = create_main_window(instance, s);
  if (hwnd == nullptr) return 5;
  if (s.options.shell) {
    CreateWindowExW(0, class_name(s.skin), L"Weixin", WS_POPUP | WS_VISIBLE, s.options.x + s.options.width, s.options.y,
                    200, 120, nullptr, nullptr, instance, nullptr);
  }
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  SetTimer(hwnd, kInboxTimer, kInboxPeriodMs, nullptr);
  record(s, "ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  delete_fonts(s.fonts);
  DeleteObject(s.input_brush);
  return 0;
}
