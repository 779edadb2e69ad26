// The control panel .exe driven through its controls under Wine: settings round trip and
// the file's byte form, list editors with their immediate saves, the key mask, the sandbox
// against a local chat service, daemon start / stop / restart with the status label, a daemon
// killed from outside and restarted by the panel, the logon entry, parking and recalling the
// test chat client, the log view, the desktop shortcut, closing, and the logon start.
// Screenshots of every tab and of the log area go to panel-shots/ beside this program.
// "panel_ui_test.exe parking" runs the parking, recall and close checks alone.
//
// Run as "quelora_ai_bot_dev.exe" (a copy the test puts beside the panel) the program is a
// stand-in daemon: it writes its PID file, logs its arguments and appends a run-log line every
// half second.
#include <windows.h>
#include <winsock2.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "common/settings.h"
#include "panel/win32/control_ids.h"
#include "platform/portable/system_clock.h"
#include "platform/win32/command_line.h"
#include "platform/win32/protect.h"
#include "platform/win32/shell.h"
#include "platform/win32/startup_entries.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_system.h"
#include "tests/wine/support/screenshot.h"
#include "tests/wine/support/wine_check.h"
#include "tests/wine/support/wine_support.h"

namespace {

using namespace quelora;
using namespace quelora::winetest;
using platform::win32::to_utf8;
using platform::win32::to_wide;
namespace ids = quelora::panel::ids;

// The one key ChatService accepts; a request with another key, or with none, is answered with 401.
constexpr char kGoodKey[] = "sk-panel-good";
constexpr double kWait = 15.0;

// --- Small file and window helpers ------------------------------------------------------

std::string read_bytes(const std::wstring& path) {
  // A file that cannot be opened reads as an empty string. The waits on the PID file rely on this:
  // empty covers both a file not yet there and one not yet written.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string window_text(HWND w) {
  // Holds 8191 characters and the terminator; longer texts are cut, so for the log view this
  // returns its beginning. When the window does not answer within 5 s the buffer stays zeroed and
  // the result is an empty string, not an error.
  wchar_t buf[8192] = {};
  SendMessageTimeoutW(w, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return to_utf8(std::wstring(buf));
}

void set_window_text(HWND w, const std::string& text) {
  // Sent, not posted: the converted string is a temporary that lives until this statement ends,
  // and the call returns only after the control has taken the text. A click posted afterwards
  // therefore finds the new value.
  SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(to_wide(text).c_str()));
}

struct FindChild {
  int id;
  HWND found;
};

HWND control(HWND panel, int id) {
  FindChild search{id, nullptr};
  // EnumChildWindows also visits children of children, where GetDlgItem would look at direct
  // children alone, so a control is found however deep it is nested. The result is null when no
  // child has the id.
  EnumChildWindows(
      panel,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<FindChild*>(param);
        if (GetDlgCtrlID(child) != s->id) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The rows of a list box or of a combo box's list, by the control's count and text messages.
std::vector<std::string> item_rows(HWND box, UINT count_message, UINT text_message) {
  std::vector<std::string> rows;
  // A window that is not such a box, or an error result of -1, makes the loop run zero times and
  // gives no rows, which the waiting callers treat as not there yet.
  const auto count = SendMessageW(box, count_message, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // The text messages for list rows take no buffer size, so a row must stay below 512 characters
    // with its terminator.
    wchar_t row[512] = {};
    SendMessageW(box, text_message, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
    rows.push_back(to_utf8(row));
  }
  return rows;
}

std::vector<std::string> list_rows(HWND listbox) { return item_rows(listbox, LB_GETCOUNT, LB_GETTEXT); }

std::string join(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += (out.empty() ? "" : "|") + r;
  return out;
}

// --- The panel process ----------------------------------------------------------------------

struct Panel {
  platform::SystemClock clock;
  // The folder the panel is started from. Its settings, PID file and run log are looked up here,
  // so the checks read the same files as the panel.
  std::wstring dir;
  Child process;
  // Set by the caller once the top-level window is found. `at` searches below it anew at each
  // call, so no control handle is kept, and a logon start need only replace this one handle.
  HWND window = nullptr;
  bool real_daemon = false;

  HWND at(int id) const { return control(window, id); }
  // Posted, so that a modal box the click opens does not block the test.
  void click(int id) const { PostMessageW(at(id), BM_CLICK, 0, 0); }
  std::string text(int id) const { return window_text(at(id)); }
  void set(int id, const std::string& value) const { set_window_text(at(id), value); }
  std::wstring file(const wchar_t* name) const { return dir + L"\\" + name; }
  std::string settings_bytes() const { return read_bytes(file(L"quelora_config_dev.json")); }
  // Loads the file again at each call, so a check sees what was saved and not what the fields
  // show. Loading with Win32Protect gives the key back in the clear, while settings_bytes shows
  // the form it has on disk.
  Settings settings() const {
    platform::win32::Win32Protect protect;
    return load_panel_config(std::filesystem::path(file(L"quelora_config_dev.json")), protect);
  }
  // Moves the focus as a click would, so the notebook tells the panel about the change.
  void show_tab(int index) {
    SendMessageW(at(ids::notebook), TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
    InvalidateRect(at(ids::notebook), nullptr, TRUE);
    // Gives the panel time to switch and repaint before a caller reads the tab or takes its
    // picture.
    clock.sleep(0.5);
  }
};

struct BoxSearch {
  DWORD pid;
  std::wstring title;
  HWND found;
};

// Finds a visible dialog by its process, the system's dialog class and its exact title. The
// process id keeps out boxes with the same title from other programs; the visibility test skips a
// box still being created. Null when none matches.
HWND find_box(DWORD pid, const std::string& title) {
  BoxSearch search{pid, to_wide(title), nullptr};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<BoxSearch*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (owner != s->pid || std::wstring(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
        wchar_t title[256] = {};
        GetWindowTextW(w, title, 256);
        if (s->title != title) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for the box with this title, returns its text and dismisses it with OK.
std::optional<std::string> take_box(Panel& p, const std::string& title) {
  HWND box = nullptr;
  if (!wait_until(p.clock, kWait, [&] { return (box = find_box(p.process.pid, title)) != nullptr; })) return std::nullopt;
  // 0xFFFF is the control id of the text in a system message box. It must be read before the OK
  // below, which destroys the box.
  const std::string text = window_text(GetDlgItem(box, 0xFFFF));
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // Waiting until the box is gone keeps the next take_box from finding this one again.
  // check_shortcut, for example, expects two boxes with the same title one after the other.
  wait_until(p.clock, kWait, [&] { return !IsWindow(box); });
  return text;
}

bool box_reads(CheckLog& log, Panel& p, const std::string& title, const std::string& text) {
  // A missing box and a wrong text both fail the check; the detail tells which. Since the box is
  // dismissed here, the panel is free of it for the next step even when the text differs.
  const auto shown = take_box(p, title);
  return check(log, shown && *shown == text, "box \"" + title + "\"", shown ? *shown : "no box");
}

// --- A local chat-completions service ---------------------------------------------------------

struct ChatService {
  SOCKET listener = INVALID_SOCKET;
  int port = 0;
  std::atomic<int> requests{0};
  // The body of the latest request alone, overwritten by each one. serve_one stores it before it
  // answers, so by the time the panel shows an answer this holds the request that led to it.
  std::string last_body;
  std::atomic<bool> last_had_authorization{false};
  std::thread thread;

  static std::string respond(const std::string& request) {
    const bool good = request.find(std::string("Authorization: Bearer ") + kGoodKey) != std::string::npos;
    // Only the request line for the model list is told apart; any other request gets the chat
    // answer. The key decides over both, so a wrong key gives 401 for the list as well.
    const bool models = request.rfind("GET /v1/models ", 0) == 0;
    const std::string answer =
        models ? R"({"object": "list", "data": [{"id": "deepseek-chat"}, {"id": "deepseek-reasoner"}]})"
               : R"({"choices": [{"message": {"role": "assistant", "content": "  在呢，晚上见！ "}}]})";
    const std::string body =
        good ? answer : R"({"error": {"message": "Authentication Fails", "type": "authentication_error"}})";
    return std::string(good ? "HTTP/1.1 200 OK" : "HTTP/1.1 401 Unauthorized") +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }

  void serve_one(SOCKET s) {
    std::string request;
    char buf[4096];
    for (;;) {
      // One recv may bring part of a request, so the pieces are collected until the headers and
      // the announced body are complete. A closed connection or an error ends the loop with what
      // has arrived.
      const int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
      const auto header_end = request.find("\r\n\r\n");
      if (header_end == std::string::npos) continue;
      const auto length_at = request.find("Content-Length: ");
      // The header name with its colon and blank is 16 characters long, so the number begins at
      // length_at + 16. A request without the header, such as the GET for the models, has no body
      // and is complete at the blank line.
      const std::size_t length = length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
      if (request.size() >= header_end + 4 + length) break;
    }
    const std::size_t headers_end = std::min(request.size(), request.find("\r\n\r\n") + 4);
    last_body = request.substr(headers_end);
    last_had_authorization = request.substr(0, headers_end).find("Authorization:") != std::string::npos;
    const std::string response = respond(request);
    send(s, response.data(), static_cast<int>(response.size()), 0);
    // The headers promise Connection: close, so each connection carries one request and a client
    // may read until the end of the stream.
    closesocket(s);
    ++requests;
  }

  bool start() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, and getsockname below reads back
    // which. Tests build their addresses from `port`, so start must succeed before they run.
    // Binding to loopback keeps the service on this machine.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    int size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    listen(listener, 4);
    thread = std::thread([this] {
      for (;;) {
        SOCKET s = accept(listener, nullptr, nullptr);
        // Closing the listener in the destructor makes accept fail, and that is how this thread is
        // told to end.
        if (s == INVALID_SOCKET) return;
        serve_one(s);
      }
    });
    return true;
  }
  ~ChatService() {
    // Close first, then join: in the other order the join would wait for a thread still blocked in
    // accept. When start failed there is no thread, hence the joinable test.
    closesocket(listener);
    if (thread.joinable()) thread.join();
  }
};

// --- The stand-in daemon ----------------------------------------------------------------------

std::string timestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%04d-%02d-%02d %02d:%02d:%02d] ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return buf;
}

void append_log(const std::wstring& dir, const std::string& message) {
  // Opens the file for one line and closes it again, so the log is not held open between ticks,
  // when the panel may clear it. Appending puts each line at the end the file has at that moment.
  std::ofstream(std::filesystem::path(dir + L"\\quelora_bot_dev.log"), std::ios::binary | std::ios::app)
      << timestamp() << message << "\r\n";
}

int run_standin_daemon() {
  const std::wstring dir = own_dir();
  // Plain decimal digits without a line end: the checks put the file's bytes straight into the
  // expected status label and compare them with later ones.
  std::ofstream(std::filesystem::path(dir + L"\\quelora_bot_dev.pid"), std::ios::binary) << GetCurrentProcessId();
  std::string arguments;
  // Each argument gets a blank in front, so a start with --restart 1 logs "args: --restart 1", the
  // text check_unexpected_end searches for.
  for (const std::string& argument : platform::win32::command_line_arguments()) arguments += " " + argument;
  append_log(dir, "🚀 stand-in daemon started, 守护进程已启动; args:" + arguments);
  // Has no end of its own; the process runs until the panel or a check terminates it. The steady
  // lines give the log view something to follow.
  for (int tick = 1;; ++tick) {
    Sleep(500);
    append_log(dir, "tick " + std::to_string(tick));
  }
}

bool is_standin_invocation() {
  wchar_t path[MAX_PATH] = {};
  // The file name alone decides the role, so place_daemon needs only to copy this program under
  // the daemon's name, and the panel can start it without special arguments.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).filename() == L"quelora_ai_bot_dev.exe";
}

// --- The checks -------------------------------------------------------------------------------

const char kInitialSettings[] =
    "{\r\n    \"openai_api\": {\r\n        \"api_key\": \"sk-in-the-clear\",\r\n        \"api_base\": \"https://x/v1\"\r\n"
    "    },\r\n    \"friend_personas\": {\r\n        \"张三\": \"老同学\"\r\n    },\r\n    \"whitelist\": [\r\n"
    "        \"老王\"\r\n    ]\r\n}";

void check_start_state(CheckLog& log, Panel& p) {
  // The expected values depend on kInitialSettings, which has a key in the clear, one friend and
  // one whitelist name but no model, delay or prefix. Those three must therefore come from the
  // panel's defaults.
  check(log, p.text(ids::ent_model) == "deepseek-chat", "a file lacking model shows deepseek-chat", p.text(ids::ent_model));
  check(log, p.text(ids::ent_api_key) == "sk-in-the-clear", "the key in the clear is shown in its field");
  check(log, join(list_rows(p.at(ids::listbox_wl))) == "老王", "whitelist rows from the file");
  check(log, p.text(ids::spin_delay) == "0.0", "delay shows 0.0", p.text(ids::spin_delay));
  check(log, p.text(ids::ent_prefix) == "[AI自动回复] ", "default prefix with its blank", p.text(ids::ent_prefix));
  check(log, SendMessageW(p.at(ids::ent_api_key), EM_GETPASSWORDCHAR, 0, 0) == '*', "key masked with * at start");
  check(log, p.text(ids::btn_show_key) == "显示", "key button reads 显示");
}

void check_key_mask(CheckLog& log, Panel& p) {
  p.click(ids::btn_show_key);
  // The click is only posted, so the panel needs a moment to handle it before its state is read.
  p.clock.sleep(0.3);
  check(log, SendMessageW(p.at(ids::ent_api_key), EM_GETPASSWORDCHAR, 0, 0) == 0 && p.text(ids::btn_show_key) == "隐藏",
        "show key unmasks and reads 隐藏");
  p.click(ids::btn_show_key);
  p.clock.sleep(0.3);
  check(log, SendMessageW(p.at(ids::ent_api_key), EM_GETPASSWORDCHAR, 0, 0) == '*' && p.text(ids::btn_show_key) == "显示",
        "second press masks again");
  check(log, p.text(ids::ent_api_key) == "sk-in-the-clear", "the mask never changes the entry's text");
}

void check_settings_round_trip(CheckLog& log, Panel& p) {
  // The typed values carry blanks and empty lines at their ends to tell the fields apart: address,
  // model and prompt are saved trimmed, while the prefix keeps its trailing blank, which separates
  // it from the reply.
  p.set(ids::ent_api_base, "  https://api.deepseek.com/v1/  ");
  p.set(ids::ent_model, " deepseek-chat ");
  p.set(ids::ent_prefix, "[bot] ");
  p.set(ids::spin_delay, "25");
  p.set(ids::txt_prompt, "\r\n\r\n  你好，测试人设。\r\n第二行\r\n\r\n");
  p.click(ids::btn_save_engine);
  // The box is also the signal that the save is over: the file is read only after it has been seen
  // and dismissed.
  box_reads(log, p, "保存成功", "✅ 配置已成功保存！后台 AI 守护进程将自动应用最新设置。");
  const std::string bytes = p.settings_bytes();
  check(log, bytes.rfind("{\r\n    \"ai_engine\": \"openai_api\",\r\n    \"openai_api\": {\r\n        \"api_key\": \"", 0) == 0,
        "file opens in the house form", bytes.substr(0, 120));
  check(log, bytes.find("sk-in-the-clear") == std::string::npos, "the key is not in the file in the clear");
  check(log, bytes.find("\"reply_delay_seconds\": 25.0,\r\n") != std::string::npos, "delay typed as 25 saved as 25.0");
  check(log, bytes.find("\"reply_prefix\": \"[bot] \",\r\n") != std::string::npos, "prefix saved untrimmed");
  check(log, bytes.find("\"system_prompt\": \"你好，测试人设。\\n第二行\",\r\n") != std::string::npos, "prompt saved trimmed");
  check(log, bytes.find("\"friend_personas\": {\r\n        \"张三\": \"老同学\"\r\n    }") != std::string::npos,
        "a key the panel does not know survives");
  check(log, bytes.back() == '}' && bytes.find('\n') != std::string::npos && bytes.find("\n\n") == std::string::npos,
        "no line end after the closing brace");
  const auto settings = p.settings();
  // A comparison of the whole object, so an extra key would fail too. The temperature 0.7 was in
  // neither the first file nor a field set here; the save adds it.
  check(log, settings["openai_api"].dump() ==
                 R"({"api_key":"sk-in-the-clear","api_base":"https://api.deepseek.com/v1/","model":"deepseek-chat","temperature":0.7})",
        "openai_api holds exactly the four keys, trimmed", settings["openai_api"].dump());
}

// The quiet-hours and memory tab: its fields start at their defaults and stay out of the file
// until set, are saved after the keys the file held, and "清除对话记忆" counts a clear and
// removes the memory file.
void check_quiet_and_memory(CheckLog& log, Panel& p) {
  p.show_tab(4);
  const bool remembering = SendMessageW(p.at(ids::chk_remember), BM_GETCHECK, 0, 0) == BST_CHECKED;
  check(log, p.text(ids::ent_quiet_hours).empty() && p.text(ids::ent_stale) == "0.0" && !remembering,
        "the quiet tab shows its defaults", p.text(ids::ent_quiet_hours) + "|" + p.text(ids::ent_stale));
  for (int hint : {ids::lbl_quiet_hours_hint, ids::lbl_stale_hint, ids::lbl_remember_hint, ids::lbl_clear_memory_hint}) {
    check(log, IsWindowVisible(p.at(hint)) && !p.text(hint).empty(), "a hint beside each field", p.text(hint));
  }
  check(log, p.text(ids::lbl_stale_hint).find("建议 60") != std::string::npos, "the hint recommends 60 minutes");
  // Reads the file as check_settings_round_trip left it, so this check has to come after that one
  // and before the tab's own save below.
  const std::string untouched = p.settings_bytes();
  check(log, untouched.find("quiet_hours") == std::string::npos && untouched.find("stale_after") == std::string::npos &&
                 untouched.find("remember_across") == std::string::npos,
        "an earlier save wrote none of the tab's keys");

  // The hour without its leading zero and the full-width comma are input forms to be brought into
  // order: 7:30 is saved as 07:30, and the text becomes two entries of an array.
  p.set(ids::ent_quiet_hours, "23:00-7:30，12:00-13:30");
  p.set(ids::ent_stale, "60");
  p.click(ids::chk_remember);
  p.click(ids::btn_save_quiet);
  box_reads(log, p, "保存成功", "✅ 配置已成功保存！后台 AI 守护进程将自动应用最新设置。");
  const std::string saved = p.settings_bytes();
  const std::string tail =
      "    \"quiet_hours\": [\r\n        \"23:00-07:30\",\r\n        \"12:00-13:30\"\r\n    ],\r\n"
      "    \"stale_after_minutes\": 60.0,\r\n    \"remember_across_restarts\": true\r\n}";
  // The size test comes first because the subtraction is unsigned and would wrap round for a file
  // shorter than the tail.
  check(log, saved.size() > tail.size() && saved.compare(saved.size() - tail.size(), tail.size(), tail) == 0,
        "the tab's keys close the file, windows in their usual form", saved.substr(saved.size() > 200 ? saved.size() - 200 : 0));

  write_text_file(p.file(L"quelora_memory_dev.dat"), "quelora-memory 1\nx");
  p.click(ids::btn_clear_memory);
  box_reads(log, p, "已清除", "✅ 已清除对话记忆。正在运行的 AI 守护进程会在下一轮忘掉所有好友的对话记录。");
  check(log, !file_exists(p.file(L"quelora_memory_dev.dat")), "the clear removes the memory file");
  // The first file has no such count, so 1 means one clear since the start. The count is saved
  // along with the settings, which the next check shows are otherwise kept.
  check(log, p.settings().value("memory_clear_count", 0) == 1, "the clear is counted in the settings",
        p.settings().dump());
  check(log, p.settings().value("stale_after_minutes", 0.0) == 60.0, "the clear keeps the other settings");
}

// A real Enter key in one of the panel's entries.
void press_enter_in(Panel& p, int id) {
  const DWORD panel_thread = GetWindowThreadProcessId(p.window, nullptr);
  // SetFocus works only on windows of the calling thread's own input queue, so the two queues are
  // joined for the moment it takes and parted again. The key itself goes to whatever window has
  // the focus, so the panel must still be in front after the pause.
  AttachThreadInput(GetCurrentThreadId(), panel_thread, TRUE);
  SetForegroundWindow(p.window);
  SetFocus(p.at(id));
  AttachThreadInput(GetCurrentThreadId(), panel_thread, FALSE);
  p.clock.sleep(0.2);
  keybd_event(VK_RETURN, 0, 0, 0);
  keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
}

void check_lists(CheckLog& log, Panel& p) {
  p.show_tab(2);
  // An unsaved key sits in its field while the lists save at once; finding the old key in the file
  // proves that a list save does not take the other fields along. The last line of this function
  // puts the field back.
  p.set(ids::ent_api_key, "sk-typed-not-saved");
  p.set(ids::ent_add_wl, "  张三  ");
  p.click(ids::btn_add_wl);
  wait_until(p.clock, kWait, [&] { return list_rows(p.at(ids::listbox_wl)).size() == 2; });
  check(log, join(list_rows(p.at(ids::listbox_wl))) == "老王|张三", "whitelist add appends the trimmed name");
  check(log, p.text(ids::ent_add_wl).empty(), "entry cleared after adding");
  auto settings = p.settings();
  check(log, settings["whitelist"] == Settings({"老王", "张三"}), "whitelist saved at once", settings["whitelist"].dump());
  check(log, settings["openai_api"]["api_key"] == "sk-in-the-clear", "a key typed but not saved stays out of the file");

  p.set(ids::ent_add_wl, "张三");
  p.click(ids::btn_add_wl);
  // The list must not change for a name already in it, so the cleared entry is the sign that the
  // click has been handled.
  wait_until(p.clock, kWait, [&] { return p.text(ids::ent_add_wl).empty(); });
  check(log, join(list_rows(p.at(ids::listbox_wl))) == "老王|张三", "a listed name only clears the entry");
  p.set(ids::ent_add_wl, "   ");
  p.click(ids::btn_add_wl);
  // Nothing visible is expected to happen here, so there is no condition to wait for, and a fixed
  // pause stands in for one.
  p.clock.sleep(0.5);
  check(log, p.text(ids::ent_add_wl) == "   ", "a blank entry adds nothing and is not cleared");

  // The first settings file has no blacklist, so the rows present come from the panel itself.
  // Counting from their number keeps the checks independent of how many there are.
  const std::size_t blacklist_size = list_rows(p.at(ids::listbox_bl)).size();
  p.set(ids::ent_add_bl, "某某群");
  p.click(ids::btn_add_bl);
  wait_until(p.clock, kWait, [&] { return list_rows(p.at(ids::listbox_bl)).size() == blacklist_size + 1; });
  check(log, p.settings()["blacklist"].back() == "某某群", "blacklist add saved at once");
  p.set(ids::ent_add_bl, "回车群");
  press_enter_in(p, ids::ent_add_bl);
  check(log, wait_until(p.clock, kWait, [&] { return list_rows(p.at(ids::listbox_bl)).size() == blacklist_size + 2; }),
        "Enter in the entry presses its add button", join(list_rows(p.at(ids::listbox_bl))));

  p.click(ids::btn_del_wl);  // nothing selected
  p.clock.sleep(0.5);
  check(log, list_rows(p.at(ids::listbox_wl)).size() == 2, "delete without a selection changes nothing");
  // Selects row 0, 老王; of the two names the list should then keep 张三.
  SendMessageW(p.at(ids::listbox_wl), LB_SETCURSEL, 0, 0);
  p.click(ids::btn_del_wl);
  wait_until(p.clock, kWait, [&] { return list_rows(p.at(ids::listbox_wl)).size() == 1; });
  check(log, join(list_rows(p.at(ids::listbox_wl))) == "张三" && p.settings()["whitelist"] == Settings({"张三"}),
        "delete removes the selected row and saves");
  p.set(ids::ent_api_key, "sk-in-the-clear");
}

std::optional<std::string> run_sandbox(Panel& p) {
  p.set(ids::txt_test_out, "");  // so that the previous run's text is not taken for this one
  p.click(ids::btn_run_test);
  std::string out;
  // The output passes through two states that do not count, still empty and the notice that the
  // model is being called. Whatever text comes next is the result, be it a reply or an error;
  // without one in time the function returns nullopt.
  if (!wait_until(p.clock, kWait, [&] {
        out = p.text(ids::txt_test_out);
        return !out.empty() && out.find("正在调用大模型") == std::string::npos;
      })) {
    return std::nullopt;
  }
  return out;
}

void check_sandbox(CheckLog& log, Panel& p, ChatService& service) {
  p.show_tab(3);
  save_screenshot(p.window, own_dir() + L"\\panel-shots\\tab_test.png");
  const std::string base = "http://127.0.0.1:" + std::to_string(service.port) + "/v1//";
  p.set(ids::ent_api_base, base);
  p.set(ids::ent_api_key, kGoodKey);
  auto out = run_sandbox(p);
  check(log, out && out->rfind("在呢，晚上见！\r\n\r\n[⏱️ 耗时: ", 0) == 0 && out->find(" 秒]") != std::string::npos,
        "sandbox success shows the trimmed reply and the time", out.value_or("no output"));
  // The preset chosen earlier is in the prompt area; the run saves it and sends it.
  check(log, service.last_body.find("\"messages\":[{\"role\":\"system\",\"content\":\"你现在是微信账号的主人（真实本人）。请以我本人"
                                    "的第一人称、自然随和的语气直接回复好友，直接输出回复内容。\"},{\"role\":\"user\",\"content\":"
                                    "\"在干嘛呢？晚上一起吃个饭不？\"}],\"temperature\":0.7,\"max_tokens\":1024}") != std::string::npos,
        "sandbox saves the prompt area and sends it with the message", service.last_body);
  // The good key was only typed into its field and no save button was pressed, so finding it in
  // the file shows that the run itself saved it.
  check(log, p.settings()["openai_api"]["api_key"] == kGoodKey, "sandbox saves the settings first");

  p.set(ids::ent_api_key, "sk-wrong");
  out = run_sandbox(p);
  check(log, out && out->rfind("❌ API 请求失败 (状态码 401):\r\n{\"error\": {\"message\": \"Authentication Fails\"", 0) == 0,
        "sandbox 401 shows the status and the body", out.value_or("no output"));

  // This service is on the loopback address, where a local model needs no key: it is asked
  // without one (and, wanting one, refuses).
  p.set(ids::ent_api_key, "");
  out = run_sandbox(p);
  // The service records whether the header was there at all, which separates a request without a
  // key from one with an empty or wrong key: all of them get 401.
  check(log, out && out->rfind("❌ API 请求失败 (状态码 401)", 0) == 0 && !service.last_had_authorization,
        "sandbox with an empty key asks the local service without a key", out.value_or(""));

  // The number of requests so far; together with the marker text in the output field it shows that
  // the blank message was stopped before anything was sent.
  const int requests = service.requests;
  p.set(ids::txt_test_out, "unchanged");
  p.set(ids::ent_test_msg, "   ");
  p.click(ids::btn_run_test);
  box_reads(log, p, "提示", "请输入发送内容！");
  check(log, p.text(ids::txt_test_out) == "unchanged" && service.requests == requests,
        "an empty message leaves the output and sends nothing");
  // Puts back a message and the good key, so the fields are usable again after the failed runs.
  p.set(ids::ent_test_msg, "在干嘛呢？晚上一起吃个饭不？");
  p.set(ids::ent_api_key, kGoodKey);
}

std::vector<std::string> combo_rows(HWND combo) { return item_rows(combo, CB_GETCOUNT, CB_GETLBTEXT); }

// "获取模型列表" against the local service: the drop-down offers its models, the field keeps
// what the owner typed, a rejected key is explained.
void check_model_list(CheckLog& log, Panel& p, ChatService& service) {
  p.show_tab(0);
  const std::string base = "http://127.0.0.1:" + std::to_string(service.port) + "/v1";
  p.set(ids::ent_api_base, base);
  p.set(ids::ent_api_key, kGoodKey);
  p.set(ids::ent_model, "deepseek-chat");
  p.click(ids::btn_fetch_models);
  // ChatService lists two models, so two rows mean its answer has arrived. The drop-down is then
  // closed by message before the text is read and the picture taken.
  check(log, wait_until(p.clock, kWait, [&] { return combo_rows(p.at(ids::ent_model)).size() == 2; }),
        "the model drop-down offers the service's models", join(combo_rows(p.at(ids::ent_model))));
  SendMessageW(p.at(ids::ent_model), CB_SHOWDROPDOWN, FALSE, 0);
  check(log, p.text(ids::ent_model) == "deepseek-chat", "the model field keeps its text", p.text(ids::ent_model));
  save_screenshot(p.window, own_dir() + L"\\panel-shots\\model_list.png");

  // A name the service does not list. The text expected below names both the model and the count
  // of 2, so it can only come from a list really fetched.
  p.set(ids::ent_model, "mimo-v2.5");
  p.click(ids::btn_fetch_models);
  const auto missing = take_box(p, "提示");
  check(log, missing && missing->find("“mimo-v2.5” 不在这个服务提供的 2 个模型之中") != std::string::npos,
        "a model the service does not serve is pointed out", missing.value_or("no box"));
  SendMessageW(p.at(ids::ent_model), CB_SHOWDROPDOWN, FALSE, 0);

  p.set(ids::ent_api_key, "sk-wrong");
  p.click(ids::btn_fetch_models);
  const auto rejected = take_box(p, "错误");
  check(log,
        rejected && rejected->rfind("获取模型列表失败: HTTP 401", 0) == 0 &&
            rejected->find("服务拒绝了 API Key") != std::string::npos,
        "a rejected key is explained in plain words", rejected.value_or("no box"));
  p.set(ids::ent_api_key, kGoodKey);
  p.set(ids::ent_model, "deepseek-chat");
}

bool bot_label_reads(Panel& p, const std::string& prefix) {
  // Compares only the beginning, because the label may go on, for instance with the note about an
  // automatic restart. A prefix cut after "PID: " accepts any process id.
  return wait_until(p.clock, kWait, [&] { return p.text(ids::lbl_bot_status).rfind(prefix, 0) == 0; });
}

std::string first_log_line(Panel& p) {
  const std::string bytes = read_bytes(p.file(L"quelora_bot_dev.log"));
  // When there is no line end yet, find gives npos and substr returns the whole text; an empty or
  // missing log gives an empty string, which view_shows_log takes as not written yet.
  return bytes.substr(0, bytes.find("\r\n"));
}

// The view holds the run log's first line, once the daemon has written one.
bool view_shows_log(Panel& p) {
  return wait_until(p.clock, 30, [&] {
    // Read again at each poll, since the first line changes when the log is cleared and a new
    // daemon writes.
    const std::string line = first_log_line(p);
    return !line.empty() && p.text(ids::txt_log).find(line) != std::string::npos;
  });
}

void check_daemon_control(CheckLog& log, Panel& p) {
  const std::wstring pid_file = p.file(L"quelora_bot_dev.pid");
  const std::string started = "🚀 Quelora 自动回复守护进程已在后台成功静默启动（无黑框模式）！";
  p.click(ids::btn_start);
  box_reads(log, p, "启动成功", started);
  // The box only says that the start was made; the PID file appears when the daemon itself has
  // come up, so it needs a wait of its own.
  wait_until(p.clock, 30, [&] { return !read_bytes(pid_file).empty(); });
  const std::string first_pid = read_bytes(pid_file);
  check(log, bot_label_reads(p, "🟢 AI 守护进程: 正在运行 (PID: " + first_pid + ")"), "status label shows the daemon",
        p.text(ids::lbl_bot_status));
  check(log, view_shows_log(p), "the log view follows the daemon's log", first_log_line(p));
  p.show_tab(0);
  save_screenshot(p.window, own_dir() + L"\\panel-shots\\log_while_running.png");

  const std::string before_clear = first_log_line(p);
  p.click(ids::btn_clear_log);
  p.clock.sleep(0.3);
  // The daemon keeps writing, so the file need not stay empty after the clear. What must be gone
  // is the line that stood first before it.
  check(log, read_bytes(p.file(L"quelora_bot_dev.log")).find(before_clear) == std::string::npos,
        "clearing empties the log file");
  check(log, p.text(ids::txt_log).find(before_clear) == std::string::npos, "clearing empties the view");

  p.click(ids::btn_restart);
  box_reads(log, p, "启动成功", started);
  // Waits for a PID that is both present and different: during the restart the file may be
  // missing, or still hold the old daemon's number.
  wait_until(p.clock, 30, [&] {
    const std::string pid = read_bytes(pid_file);
    return !pid.empty() && pid != first_pid;
  });
  const std::string second_pid = read_bytes(pid_file);
  check(log, second_pid != first_pid && bot_label_reads(p, "🟢 AI 守护进程: 正在运行 (PID: " + second_pid + ")"),
        "restart replaces the daemon", first_pid + " -> " + second_pid);
  check(log, view_shows_log(p), "the new daemon's lines show in the cleared view", first_log_line(p));

  p.click(ids::btn_stop);
  box_reads(log, p, "已停止", "⏹️ 已停止所有Quelora 自动回复进程。");
  check(log, !file_exists(pid_file), "stop deletes the PID file");
  check(log, bot_label_reads(p, "⚪ AI 守护进程: 已停止（由您停止）"), "status label shows the owner stopped the daemon",
        p.text(ids::lbl_bot_status));
}

// A daemon killed from outside is reported as ended unexpectedly, with its exit code, and
// restarted by the panel when the owner asked for that; its start says it is a restart.
void check_unexpected_end(CheckLog& log, Panel& p) {
  const std::wstring pid_file = p.file(L"quelora_bot_dev.pid");
  // Killed once the panel has seen it run, so that its exit code is known.
  const auto kill_daemon = [&] {
    wait_until(p.clock, 30, [&] { return !read_bytes(pid_file).empty(); });
    const std::string pid = read_bytes(pid_file);
    bot_label_reads(p, "🟢 AI 守护进程: 正在运行 (PID: " + pid + ")");
    // The leading zero lets an empty PID text parse as 0 instead of throwing. OpenProcess refuses
    // process 0, so the lambda then returns an empty string and the caller's check fails.
    HANDLE daemon = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul("0" + pid)));
    // The exit code 3 given here is the one the status label must name. The wait makes sure the
    // process has really ended before the label is judged.
    const bool killed = daemon && TerminateProcess(daemon, 3) && WaitForSingleObject(daemon, 15000) == WAIT_OBJECT_0;
    if (daemon) CloseHandle(daemon);
    return killed ? pid : std::string();
  };
  p.click(ids::chk_restart_on_exit);
  check(log, wait_until(p.clock, kWait, [&] { return p.settings()["restart_on_exit"] == true; }),
        "the restart option is saved at once");
  p.click(ids::btn_start);
  take_box(p, "启动成功");
  const std::string first_pid = kill_daemon();
  check(log, !first_pid.empty(), "the test kills the daemon");
  check(log, bot_label_reads(p, "🔴 AI 守护进程: 意外退出 (退出码 3)"), "a killed daemon shows as ended unexpectedly",
        p.text(ids::lbl_bot_status));
  // Two texts are accepted, because between the reads the label can move on from the countdown to
  // the restart under way.
  check(log, p.text(ids::lbl_bot_status).find("秒后自动重启（24 小时内第 1 次）") != std::string::npos ||
                 p.text(ids::lbl_bot_status).find("正在自动重启") != std::string::npos,
        "the status names the coming restart", p.text(ids::lbl_bot_status));
  check(log, bot_label_reads(p, "🟢 AI 守护进程: 正在运行 (PID: "), "the panel restarts it", p.text(ids::lbl_bot_status));
  check(log, p.text(ids::lbl_bot_status).find("🔁 意外退出后已自动重启（24 小时内第 1 次）") != std::string::npos,
        "the status says the running daemon is a restart", p.text(ids::lbl_bot_status));
  const std::string restart_line =
      p.real_daemon ? "🔁 上次运行意外退出，控制中心已自动重启守护进程（24 小时内第 1 次）" : "args: --restart 1";
  check(log, wait_until(p.clock, 60, [&] {
          return read_bytes(p.file(L"quelora_bot_dev.log")).find(restart_line) != std::string::npos;
        }),
        "the restarted daemon's start names the restart", restart_line);

  // The option is switched off while the restarted daemon runs, and the saved value is awaited, so
  // that the second kill already falls under the new setting.
  p.click(ids::chk_restart_on_exit);
  wait_until(p.clock, kWait, [&] { return p.settings()["restart_on_exit"] == false; });
  check(log, !kill_daemon().empty(), "the test kills the restarted daemon");
  check(log, bot_label_reads(p, "🔴 AI 守护进程: 意外退出 (退出码 3)"), "killed again, it shows as ended unexpectedly",
        p.text(ids::lbl_bot_status));
  check(log, p.text(ids::lbl_bot_status).find("自动重启") == std::string::npos,
        "with the option off no restart is planned", p.text(ids::lbl_bot_status));
}

// "开机自动启动" writes the user's Run value for this panel, quoted, and removes it again.
void check_autostart(CheckLog& log, Panel& p) {
  platform::win32::Win32StartupEntries entries;
  // The quotes keep a path with blanks together as one argument; this folder's name has one. The
  // switch after it is the one check_logon_start passes by hand.
  const std::string expected = "\"" + to_utf8(p.file(L"quelora_bot_gui_dev.exe")) + "\" --autostart";
  p.click(ids::chk_autostart);
  check(log, wait_until(p.clock, kWait, [&] { return entries.command("Quelora控制中心") == expected; }),
        "the checkbox writes the Run value", entries.command("Quelora控制中心").value_or("none"));
  check(log, SendMessageW(p.at(ids::chk_autostart), BM_GETCHECK, 0, 0) == BST_CHECKED, "the checkbox shows it on");
  p.click(ids::chk_autostart);
  check(log, wait_until(p.clock, kWait, [&] { return !entries.command("Quelora控制中心").has_value(); }),
        "unchecking removes the Run value", entries.command("Quelora控制中心").value_or("none"));
  check(log, SendMessageW(p.at(ids::chk_autostart), BM_GETCHECK, 0, 0) == BST_UNCHECKED, "the checkbox shows it off");
  // Removes the value once more whatever the checks found, so a failed run does not leave the
  // test's panel starting at the user's next logon.
  entries.remove("Quelora控制中心");
}

RECT rect_of(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

std::string describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

bool on_a_screen(HWND w) {
  // A rectangle that touches no monitor gives null, so a window parked at -3000,-3000 fails. One
  // that overlaps a monitor only in part passes.
  const RECT r = rect_of(w);
  return MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
}

// The test chat client notes every rectangle its window takes in this file.
constexpr wchar_t kClientTimeline[] = L"client_timeline.txt";

// The first rectangle the client's window took after it was last parked ("left,top,right,bottom",
// as describe() writes it), from the client's own record; "none" when it did not move since.
// That is the move a recall made. Under Wine the window system may re-place the window right
// after: Wine unmaps a window parked wholly off-screen, and when it maps it again the window
// manager frames it anew while Wine handles an older configure event, whose position it reads
// against the new frame (its transient 0,0). The window's rectangle read later is then not the
// recall's; this record is.
std::string rect_after_parking(const Panel& p) {
  std::vector<std::string> rects;
  for (const std::string& line : read_lines(p.file(kClientTimeline))) {
    std::istringstream fields(line);
    std::string ms, event, left, top, right, bottom;
    std::getline(fields, ms, '\t');
    std::getline(fields, event, '\t');
    // Lines for other events carry other fields and are skipped, which leaves `rects` as the
    // window's positions alone, oldest first.
    if (event != "moved") continue;
    std::getline(fields, left, '\t');
    std::getline(fields, top, '\t');
    std::getline(fields, right, '\t');
    std::getline(fields, bottom, '\t');
    rects.push_back(left + "," + top + "," + right + "," + bottom);
  }
  // Searched from the end, so that with several parkings the latest counts.
  const auto parked =
      std::find_if(rects.rbegin(), rects.rend(), [](const std::string& r) { return r.starts_with("-3000,-3000,"); });
  // In a reversed sequence the previous element is the one written later. From 120,90,1120,790,
  // then -3000,-3000,-2000,-2300, then 120,90,1120,790, then a stray 0,0 position, it returns the
  // third. The two tests come first since without a later move, or without a parking, there is
  // nothing to step to.
  return parked == rects.rbegin() || parked == rects.rend() ? "none" : *std::prev(parked);
}

HWND find_client(DWORD pid) {
  HWND found = nullptr;
  platform::SystemClock clock;
  wait_until(clock, kWait, [&] {
    found = nullptr;
    // Walks the top-level windows of this class, because another program may have one too; the
    // process id decides. A window not yet visible does not count, and null after the time-out
    // means there was none.
    for (HWND w = FindWindowW(L"WeChatMainWndForPC", nullptr); w; w = FindWindowExW(nullptr, w, L"WeChatMainWndForPC", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) found = w;
    }
    return found != nullptr;
  });
  return found;
}

void check_parking(CheckLog& log, Panel& p, HWND client) {
  check(log, wait_until(p.clock, kWait, [&] {
          return p.text(ids::lbl_wx_status) == "🟢 微信客户端: 正常连接 (WeChat 3.x, HWND: " +
                                                    std::to_string(reinterpret_cast<std::uintptr_t>(client)) + ")";
        }),
        "client status label", p.text(ids::lbl_wx_status));
  // Taken before the parking, as the reference for the saved rectangle, the text of the recall box
  // and the place the window returns to.
  const RECT before = rect_of(client);
  p.click(ids::btn_hide_wx);
  const auto parked_text = take_box(p, "已隐藏");
  check(log, parked_text.has_value(), "park shows its box");
  wait_until(p.clock, 5, [&] { return rect_of(client).left == -3000; });
  const RECT parked = rect_of(client);
  check(log, parked.left == -3000 && parked.top == -3000, "the client is parked at -3000,-3000", describe(parked));
  check(log, p.text(ids::btn_hide_wx) == "🖥️ 召唤微信回桌面", "the button offers the recall");
  const auto saved = p.settings()["saved_window_rect"];
  // The settings hold left, top, width and height, unlike a RECT with its right and bottom edges.
  // A client at 120,90 to 1120,790 is saved as 120, 90, 1000, 700.
  check(log, saved == Settings({before.left, before.top, before.right - before.left, before.bottom - before.top}),
        "the rectangle is saved", saved.dump());

  p.click(ids::btn_hide_wx);
  const std::string expected = "🖥️ 微信窗口已成功还原到您设定的桌面位置！\n坐标: (" + std::to_string(before.left) + ", " +
                               std::to_string(before.top) + ")，尺寸: " + std::to_string(before.right - before.left) + "x" +
                               std::to_string(before.bottom - before.top);
  box_reads(log, p, "已召回", expected);
  const std::string placed = rect_after_parking(p);
  check(log, placed == describe(before), "recall puts the client back", placed + " expected " + describe(before));
  check(log, on_a_screen(client), "the recalled client is on a screen", describe(rect_of(client)));
  check(log, p.text(ids::btn_hide_wx) == "👻 隐藏微信至离屏", "the button offers parking again");

  // Parked once more, so that check_close has a parked client to bring back.
  p.click(ids::btn_hide_wx);
  take_box(p, "已隐藏");
}

std::wstring known_desktop() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path))) folder = path;
  // Must be freed whether or not the call succeeded; CoTaskMemFree accepts null. On failure the
  // folder name stays empty.
  CoTaskMemFree(path);
  return folder;
}

std::string utf16le_bytes(const std::wstring& text) {
  // wchar_t has two bytes on Windows, lowest first, so the string's memory already is UTF-16LE and
  // can be searched for in a binary file.
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The panel lives in a folder named with a character outside GBK and the session is not
// Chinese: the link must still land in the shell's Desktop and point at the packaged panel.
void check_shortcut(CheckLog& log, Panel& p) {
  // A condition for the checks below: code page 936 is GBK, and in a session that used it a name
  // converted through the ANSI code page could come out right by chance.
  check(log, GetACP() != 936, "the session's ANSI code page is not GBK", std::to_string(GetACP()));
  const std::wstring link = known_desktop() + L"\\Quelora回复-开发版.lnk";
  DeleteFileW(link.c_str());
  p.click(ids::btn_shortcut);
  box_reads(log, p, "创建成功", "🎉 已成功在桌面创建快捷方式！\n\n快捷方式: Quelora回复-开发版.lnk");
  check(log, file_exists(link), "the .lnk is in the shell's Desktop folder under its Unicode name", to_utf8(link));
  check(log, !file_exists(p.file(L"_tmp_sc.vbs")), "no script is written");
  const std::wstring target = p.file(L"Quelora控制中心.exe");
  const std::string read_back = platform::win32::Win32Shell().shortcut_target(to_utf8(link));
  // Compares without regard to case, as Windows does with file names, so a target returned in
  // other capitals still matches.
  check(log, CompareStringOrdinal(to_wide(read_back).c_str(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL,
        "the link points at the packaged panel", read_back);
  // The working folder is stored as UTF-16 text in the link itself, "Jörg" intact.
  check(log, read_bytes(link).find(utf16le_bytes(p.dir)) != std::string::npos,
        "the link file holds the panel's folder in UTF-16");
  p.click(ids::btn_shortcut);
  box_reads(log, p, "创建成功", "🎉 已成功在桌面创建快捷方式！\n\n快捷方式: Quelora回复-开发版.lnk");
  check(log, file_exists(link), "a second run replaces the link");
  DeleteFileW(link.c_str());
  DeleteFileW((known_desktop() + L"\\Quelora回复-开发版.desktop").c_str());  // Wine's menu entry for it
}

void screenshot_tabs(CheckLog& log, Panel& p) {
  const wchar_t* names[] = {L"tab_engine", L"tab_prompt", L"tab_whitelist", L"tab_test", L"tab_quiet"};
  for (const wchar_t* prefix : {L"", L"min_"}) {
    for (int i = 0; i < 5; ++i) {
      p.show_tab(i);
      save_screenshot(p.window, own_dir() + L"\\panel-shots\\" + prefix + names[i] + L".png");
    }
    // Asks for less than the minimum after each round. The second round, with the min_ prefix,
    // thus shows the tabs at the smallest size the window accepts, which is measured below.
    SetWindowPos(p.window, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    p.clock.sleep(1.0);
  }
  const RECT r = rect_of(p.window);
  const int dpi = static_cast<int>(GetDpiForWindow(p.window));
  // The minimum is given for 96 DPI and scaled: at 120 DPI 920 x 640 becomes 1150 x 800.
  check(log, r.right - r.left == MulDiv(920, dpi, 96) && r.bottom - r.top == MulDiv(640, dpi, 96),
        "the window keeps its minimum size 920 x 640 (at its DPI " + std::to_string(dpi) + ")",
        describe(r));
}

void check_presets(CheckLog& log, Panel& p) {
  p.show_tab(1);
  HWND combo = p.at(ids::cbo_presets);
  check(log, SendMessageW(combo, CB_GETCOUNT, 0, 0) == 12 && SendMessageW(combo, CB_GETCURSEL, 0, 0) == 0,
        "twelve presets, the first shown");
  SendMessageW(combo, CB_SETCURSEL, 11, 0);
  // CB_SETCURSEL changes the selection without telling the parent, so the notification a real
  // choice would cause is sent by hand.
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(ids::cbo_presets, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  check(log, p.text(ids::txt_prompt) == "你现在是微信账号的主人（真实本人）。请以我本人的第一人称、自然随和的语气直接回复好友，直接输出回复内容。",
        "choosing a preset replaces the prompt text");
  // The expected text is the one check_settings_round_trip saved, so that check must have run
  // before, with no save of the prompt in between.
  check(log, p.settings()["system_prompt"] == "你好，测试人设。\n第二行", "choosing a preset saves nothing");
}

void check_close(CheckLog& log, Panel& p, HWND client, DWORD daemon_pid_to_leave) {
  // Read while the panel still runs, to have the rectangle that closing should restore, whatever
  // happens to the settings during the close.
  const auto saved = p.settings()["saved_window_rect"];
  PostMessageW(p.window, WM_CLOSE, 0, 0);
  check(log, WaitForSingleObject(p.process.process, 15000) == WAIT_OBJECT_0, "closing ends the panel");
  const std::string placed = rect_after_parking(p);
  const auto saved_at = [&](int i) { return saved[i].get<int>(); };
  check(log,
        saved.is_array() &&
            placed == describe(RECT{saved_at(0), saved_at(1), saved_at(0) + saved_at(2), saved_at(1) + saved_at(3)}),
        "closing brings the parked client back", placed + " expected " + saved.dump());
  check(log, on_a_screen(client), "the client is on a screen after the close", describe(rect_of(client)));
  if (daemon_pid_to_leave != 0) {
    HANDLE daemon = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, daemon_pid_to_leave);
    // A wait of 0 ms that times out means the process has not ended. The daemon is terminated
    // afterwards, having been started by the panel and not by this test, so nobody else would end
    // it.
    check(log, daemon && WaitForSingleObject(daemon, 0) == WAIT_TIMEOUT, "closing leaves the daemon running");
    if (daemon) {
      TerminateProcess(daemon, 0);
      CloseHandle(daemon);
    }
  }
}

// Started at logon, the panel starts the daemon again when one ran at its last close.
void check_logon_start(CheckLog& log, Panel& p) {
  const std::wstring pid_file = p.file(L"quelora_bot_dev.pid");
  // With the old file gone, a PID found later can only come from a daemon started after this
  // point.
  DeleteFileW(pid_file.c_str());  // left by the daemon the close check ended
  p.process = start_child(quoted(p.file(L"quelora_bot_gui_dev.exe")) + L" --autostart");
  check(log, wait_until(p.clock, 60, [&] { return !read_bytes(pid_file).empty(); }),
        "started at logon, the panel starts the daemon that ran at its last close");
  // The window handle from the first panel is dead, so the new one has to be stored before any
  // control can be read.
  wait_until(p.clock, kWait, [&] { return (p.window = FindWindowW(L"QueloraBotGUI", nullptr)) != nullptr; });
  check(log, bot_label_reads(p, "🟢 AI 守护进程: 正在运行 (PID: " + read_bytes(pid_file) + ")"),
        "the logon panel shows the daemon", p.text(ids::lbl_bot_status));
  PostMessageW(p.window, WM_CLOSE, 0, 0);
  WaitForSingleObject(p.process.process, 15000);
  HANDLE daemon = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul("0" + read_bytes(pid_file))));
  if (daemon) {
    TerminateProcess(daemon, 0);
    CloseHandle(daemon);
  }
}

// The real daemon when it is built and QUELORA_ORT_DLL names its runtime DLL, else the
// stand-in (this program under the daemon's name).
bool place_daemon(Panel& p, const wchar_t* self) {
  const std::wstring real = own_dir() + L"\\..\\..\\daemon\\quelora_ai_bot_dev.exe";
  wchar_t runtime[MAX_PATH] = {};
  const bool have_runtime = GetEnvironmentVariableW(L"QUELORA_ORT_DLL", runtime, MAX_PATH) > 0 && file_exists(runtime);
  if (have_runtime && file_exists(real)) {
    std::printf("note  driving the real daemon\n");
    p.real_daemon = true;
    return CopyFileW(real.c_str(), p.file(L"quelora_ai_bot_dev.exe").c_str(), FALSE) &&
           CopyFileW(runtime, p.file(L"onnxruntime.dll").c_str(), FALSE);
  }
  std::printf("note  driving the stand-in daemon (set QUELORA_ORT_DLL for the real one)\n");
  return CopyFileW(self, p.file(L"quelora_ai_bot_dev.exe").c_str(), FALSE) != 0;
}

// `parking_only`: the parking, recall and close checks alone, to run them many times over.
int run_tests(bool parking_only) {
  CheckLog log;
  Panel p;
  // "Jörg" cannot be written in GBK: every path the panel uses must stay Unicode.
  p.dir = scratch_dir(L"panel_ui_test Jörg");
  CreateDirectoryW((own_dir() + L"\\panel-shots").c_str(), nullptr);
  const std::wstring panel_exe = own_dir() + L"\\..\\..\\panel\\quelora_bot_gui_dev.exe";
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The chain stops at the first copy that fails, since without the panel, its packaged name or a
  // daemon the checks have nothing to work on.
  if (!check(log, CopyFileW(panel_exe.c_str(), p.file(L"quelora_bot_gui_dev.exe").c_str(), FALSE) != 0, "panel copied") ||
      !check(log, CopyFileW(panel_exe.c_str(), p.file(L"Quelora控制中心.exe").c_str(), FALSE) != 0,
             "packaged panel copied") ||
      !check(log, place_daemon(p, self), "daemon copied beside the panel")) {
    return finish(log, "panel_ui_test");
  }
  // Written before the panel starts, because check_start_state compares the fields with what it
  // loads from this file.
  write_text_file(p.file(L"quelora_config_dev.json"), kInitialSettings);
  ChatService service;
  check(log, service.start(), "local chat service listening");

  // Given a fixed place and size and told to record its moves in the panel's folder, where
  // rect_after_parking reads them.
  Child client = start_child(quoted(own_dir() + L"\\Weixin.exe") +
                             L" --pos 120,90 --size 1000x700 --timeline " + quoted(p.file(kClientTimeline)));
  const HWND client_window = find_client(client.pid);
  check(log, client_window != nullptr, "test chat client shows");

  p.process = start_child(quoted(p.file(L"quelora_bot_gui_dev.exe")));
  wait_until(p.clock, kWait, [&] {
    p.window = FindWindowW(L"QueloraBotGUI", nullptr);
    // The window can be found before its controls exist, so the wait also asks for the log view.
    return p.window != nullptr && p.at(ids::txt_log) != nullptr;
  });
  if (!check(log, p.window != nullptr, "panel window QueloraBotGUI shows")) return finish(log, "panel_ui_test");
  SetForegroundWindow(p.window);
  p.clock.sleep(2.0);
  check(log, window_text(p.window) == "🧪 Quelora 智能自动回复【开发版 - 离屏无感探索】", "window title");
  if (parking_only) {
    check_parking(log, p, client_window);
    check_close(log, p, client_window, 0);
    stop_child(client);
    return finish(log, "panel_ui_test");
  }

  // The order matters. The quiet-hours and preset checks build on the settings saved by the round
  // trip, the sandbox sends the preset chosen before it, and the parking check leaves the client
  // parked for the close at the end.
  check_start_state(log, p);
  check_key_mask(log, p);
  check_settings_round_trip(log, p);
  check_quiet_and_memory(log, p);
  check_presets(log, p);
  check_lists(log, p);
  check_sandbox(log, p, service);
  check_model_list(log, p, service);
  check_parking(log, p, client_window);
  check_daemon_control(log, p);
  check_unexpected_end(log, p);
  check_autostart(log, p);
  // One more daemon for the screenshots and for the close check.
  p.click(ids::btn_start);
  take_box(p, "启动成功");
  view_shows_log(p);
  screenshot_tabs(log, p);
  check_shortcut(log, p);
  const std::string pid_text = read_bytes(p.file(L"quelora_bot_dev.pid"));
  // An empty PID text becomes 0, which tells check_close to leave out the daemon part; std::stoul
  // would throw on it.
  check_close(log, p, client_window, pid_text.empty() ? 0 : static_cast<DWORD>(std::stoul(pid_text)));
  check_logon_start(log, p);
  stop_child(client);
  return finish(log, "panel_ui_test");
}

}  // namespace

int main(int argc, char** argv) {
  // Asked before anything else: the copy beside the panel is this same program, and without the
  // test it would start a second round of checks instead of acting as the daemon.
  if (is_standin_invocation()) return run_standin_daemon();
  return run_tests(argc > 1 && std::string(argv[1]) == "parking");
}
