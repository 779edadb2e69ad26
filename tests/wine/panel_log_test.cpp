// The panel with a large and fast-growing run log, and one daemon / one panel per folder, under
// Wine: the panel starts on a 20 MB log and shows only its end; 5 MB appended while it runs
// never keep its window from answering, and the view stays within its bound. A second panel
// in the folder says one is open and leaves; a daemon whose folder is taken leaves its reason.
// A log of several GiB is read at its end, and the daemon's log rotates it.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/single_instance.h"
#include "daemon/core/run_log.h"
#include "panel/logic/log_view.h"
#include "panel/win32/control_ids.h"
#include "platform/portable/system_clock.h"
#include "platform/win32/named_mutexes.h"
#include "platform/win32/wide_text.h"
#include "tests/wine/support/wine_check.h"
#include "tests/wine/support/wine_support.h"

namespace {

using namespace quelora;
using namespace quelora::winetest;
using platform::win32::to_utf8;
using platform::win32::to_wide;
namespace ids = quelora::panel::ids;

constexpr double kWait = 60.0;  // only a time-out: the view catches up in 16 KB steps, slowly on a busy machine
constexpr std::size_t kStartLogBytes = 20u * 1024 * 1024;
constexpr std::size_t kAppendedBytes = 5u * 1024 * 1024;
constexpr std::size_t kAppendPiece = 64u * 1024;

std::string read_bytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "[2026-12-15 08:00:00] <label> 000042 ...", 100 bytes with its CR LF.
std::string log_line(const char* label, int number) {
  char head[64];
  std::snprintf(head, sizeof head, "[2026-12-15 08:00:00] %s %06d ", label, number);
  std::string line = head;
  // With a five-letter label the heading takes 35 bytes (22 for the stamp and its blank, 5, a
  // blank, 6 digits, a blank), so 63 dashes fill it to 98 and CR LF makes 100. The fixed length
  // lets byte counts turn into line numbers.
  line.resize(98, '-');
  return line + "\r\n";
}

void append_file(const std::wstring& path, const std::string& bytes) {
  std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::app) << bytes;
}

// Carries the wanted process and class into the EnumWindows callback, and the match back out,
// through its LPARAM. The callback captures nothing, and EnumWindows returns only once the
// enumeration is over, so the caller's stack object lives long enough.
struct WindowSearch {
  DWORD pid;
  const wchar_t* window_class;
  HWND found;
};

// The process's visible top-level window of that class.
HWND window_of(DWORD pid, const wchar_t* window_class) {
  WindowSearch search{pid, window_class, nullptr};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<WindowSearch*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (owner != s->pid || std::wstring(cls) != s->window_class || !IsWindowVisible(w)) return TRUE;
        // Stopping at the first match makes EnumWindows itself return FALSE, so its result is no
        // sign of failure; a null `found` means that no window matched.
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The whole text of a control, however long, as UTF-8 with LF line ends.
std::string control_text(HWND control) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "";
  // One more character for the terminator, which WM_GETTEXT counts in the buffer size but not in
  // its result. Text arriving between the two messages is cut off at the old length; a timeout in
  // the second message leaves `copied` at 0 and gives an empty text.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  text.resize(copied);
  std::string utf8 = to_utf8(text);
  // With CR gone a 100-byte log line counts 99 bytes here, and log_line's CR LF would not be
  // found, so callers search for its first 98 characters.
  std::erase(utf8, '\r');
  return utf8;
}

// Answers to WM_NULL, asked every 20 ms from a thread of its own while the log grows.
struct Pinger {
  HWND window;
  std::atomic<bool> running{true};
  std::atomic<int> answered{0};
  std::atomic<int> unanswered{0};
  std::atomic<long long> slowest_microseconds{0};
  std::thread thread;

  explicit Pinger(HWND w) : window(w) {
    thread = std::thread([this] {
      while (running) {
        const auto start = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        const bool ok = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        (ok ? answered : unanswered)++;
        slowest_microseconds = std::max<long long>(slowest_microseconds, took.count());
        Sleep(20);
      }
    });
  }
  // Must run before the Pinger is destroyed: destroying a std::thread that is still joinable ends
  // the program. The join can take one last ping, up to about a second, plus the 20 ms pause.
  void stop() {
    running = false;
    thread.join();
  }
};

void check_large_log(CheckLog& log, const std::wstring& log_file, HWND panel) {
  HWND view = GetDlgItem(panel, ids::txt_log);
  platform::SystemClock clock;
  const std::string last_start_line = log_line("start", static_cast<int>(kStartLogBytes / 100) - 1);
  std::string shown;
  check(log, wait_until(clock, kWait, [&] {
          shown = control_text(view);
          return shown.find(last_start_line.substr(0, 98)) != std::string::npos;
        }),
        "the view shows the 20 MB log's last line");
  check(log, shown.size() <= quelora::panel::kFirstLogReadBytes, "the first read shows at most 256 KB",
        std::to_string(shown.size()) + " bytes");
  // The file holds 20,971,600 bytes, so its last 262,144 begin at 20,709,456, which is 56 bytes
  // into a line. Passing needs that broken line to be dropped.
  check(log, shown.rfind("[2026-12-15 08:00:00] start ", 0) == 0, "the view begins at a line start", shown.substr(0, 40));
  check(log, shown.find(log_line("start", 0).substr(0, 98)) == std::string::npos, "the log's first line is not read");

  Pinger pinger(panel);
  const auto started = std::chrono::steady_clock::now();
  int number = 0;
  // A piece grows by whole lines to 656 of them, 65,600 bytes, and 80 pieces make 52,480 lines.
  // With 40 ms after each piece the growth takes at least 3.2 s, during which the window has to
  // answer while lines keep arriving.
  for (std::size_t appended = 0; appended < kAppendedBytes; appended += kAppendPiece) {
    std::string piece;
    while (piece.size() < kAppendPiece) piece += log_line("grown", number++);
    append_file(log_file, piece);
    Sleep(40);
  }
  const double append_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string last_grown_line = log_line("grown", number - 1).substr(0, 98);
  check(log, wait_until(clock, kWait, [&] {
          shown = control_text(view);
          return shown.find(last_grown_line) != std::string::npos;
        }),
        "the view follows the appended 5 MB to its last line");
  clock.sleep(2.0);  // one more poll after the last piece, still answering
  pinger.stop();
  std::printf("note  5 MB appended in %.1f s; %d answers, slowest %.0f ms\n", append_seconds, pinger.answered.load(),
              pinger.slowest_microseconds.load() / 1000.0);
  // The lower bound on answers keeps a ping thread that hardly ran from passing as one without
  // failures. The pauses and the final wait last over 5 s, room for some 260 pings at 20 ms when
  // the answers come at once.
  check(log, pinger.unanswered == 0 && pinger.answered > 50, "the window answered WM_NULL within 1 s throughout",
        std::to_string(pinger.unanswered.load()) + " unanswered of " +
            std::to_string(pinger.answered.load() + pinger.unanswered.load()));
  shown = control_text(view);
  check(log, shown.size() <= quelora::panel::kLogViewMaxBytes, "the view keeps at most 1 MB",
        std::to_string(shown.size()) + " bytes");
  // A first line labelled grown also shows that the start lines have been dropped: the appended
  // text alone is about five times the view's bound.
  check(log, shown.rfind("[2026-12-15 08:00:00] grown ", 0) == 0, "the view is cut at a line start", shown.substr(0, 40));
}

void check_second_panel(CheckLog& log, const std::wstring& dir, HWND first_panel) {
  platform::SystemClock clock;
  Child second = start_child(quoted(dir + L"\\quelora_bot_gui_dev.exe"));
  HWND box = nullptr;
  // #32770 is the system's dialog class, which message boxes use. The search is limited to the
  // second process, so a box of the first panel would not count.
  check(log, wait_until(clock, kWait, [&] { return (box = window_of(second.pid, L"#32770")) != nullptr; }),
        "a second panel in the folder shows a box");
  if (box) {
    wchar_t title[128] = {};
    GetWindowTextW(box, title, 128);
    check(log, to_utf8(title) == "控制中心已打开", "the box says a panel is open", to_utf8(title));
    check(log, window_of(second.pid, L"QueloraBotGUI") == nullptr, "the second panel opens no window of its own");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  check(log, second.process && WaitForSingleObject(second.process, static_cast<DWORD>(kWait * 1000)) == WAIT_OBJECT_0,
        "the second panel exits after the box");
  check(log, IsWindow(first_panel) != FALSE, "the first panel stays open");
  stop_child(second);
}

void check_second_daemon(CheckLog& log, const std::wstring& dir) {
  const std::wstring daemon = own_dir() + L"\\..\\..\\daemon\\quelora_ai_bot_dev.exe";
  if (!check(log, CopyFileW(daemon.c_str(), (dir + L"\\quelora_ai_bot_dev.exe").c_str(), FALSE) != 0,
             "daemon copied into the folder")) {
    return;
  }
  const std::wstring error_file = dir + L"\\quelora_startup_error.txt";
  // Whether the daemon ended within `seconds`, and with which exit code; one still running
  // then is terminated.
  const auto run_daemon = [&](double seconds, DWORD& code) {
    // Removed before each run, so that a reason read afterwards comes from that run and not from
    // the one before.
    DeleteFileW(error_file.c_str());
    Child child = start_child(quoted(dir + L"\\quelora_ai_bot_dev.exe"));
    // A child that failed to start counts as not ended, and `code` then keeps its old value; the
    // exit code is read only from a process that has ended.
    const bool ended = child.process && WaitForSingleObject(child.process, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
    if (ended) GetExitCodeProcess(child.process, &code);
    stop_child(child);
    return ended;
  };
  const std::string log_before = read_bytes(dir + L"\\quelora_bot_dev.log");
  DWORD code = 0;
  {
    // This program stands in for the daemon already running from the folder.
    platform::win32::Win32NamedMutexes mutexes;
    // The name is built from the folder, so it must be the folder the daemon is started in. `held`
    // and `mutexes` live to the end of this block, past the daemon's run, and the second run below
    // depends on their release there.
    const auto held = mutexes.try_take(single_instance_mutex_name(kDaemonInstance, std::filesystem::path(dir)));
    check(log, held.outcome == platform::MutexClaim::Outcome::taken, "the folder's daemon mutex taken by the test");
    const bool ended = run_daemon(30.0, code);
    check(log, ended && code == 1, "a daemon whose folder is taken exits", std::to_string(code));
    check(log, read_bytes(error_file).find(kDaemonAlreadyRunningError) != std::string::npos,
          "and writes why into quelora_startup_error.txt", read_bytes(error_file));
    check(log, read_bytes(dir + L"\\quelora_bot_dev.log") == log_before, "and leaves the run log alone");
  }
  // With the mutex released the same daemon gets past it: it either runs on (past the claim's
  // 3 s wait) or stops later at its OCR runtime, which this folder lacks.
  const bool ended = run_daemon(10.0, code);
  const std::string error = read_bytes(error_file);
  // Two outcomes pass: still running after 10 s, or ended with some other reason in the error
  // file. An end without a reason fails, and so does the already-running text.
  check(log, error.find(kDaemonAlreadyRunningError) == std::string::npos && (!ended || !error.empty()),
        "with the folder free the daemon is not refused", ended ? error : "still running after 10 s");
}

// A sparse file of `size` bytes of zeros, then `tail`.
bool write_sparse_log(const std::wstring& path, std::uint64_t size, const std::string& tail) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  DWORD written = 0;
  // Setting the end at the current position leaves the file pointer there, so the tail lands right
  // after `size` bytes. The chain stops at the first failing call, and a short write counts as a
  // failure.
  const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
                  WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr) &&
                  written == tail.size();
  CloseHandle(file);
  return ok;
}

// A log of 3.5 GiB (past 2^31 bytes, under 2^32): the panel shows its end, and the daemon's
// log moves it aside at its next entry.
void check_huge_log(CheckLog& log, const std::wstring& panel_exe) {
  // 3,758,096,384 bytes: a signed 32-bit offset would go negative here, while an unsigned one
  // still holds it.
  constexpr std::uint64_t kHugeBytes = 3584ull * 1024 * 1024;
  const std::wstring dir = scratch_dir(L"panel_log_test huge");
  const std::wstring log_file = dir + L"\\quelora_bot_dev.log";
  std::string tail;
  for (int i = 0; i < 5000; ++i) tail += log_line("huge", i);
  if (!check(log, CopyFileW(panel_exe.c_str(), (dir + L"\\quelora_bot_gui_dev.exe").c_str(), FALSE) != 0 &&
                      write_sparse_log(log_file, kHugeBytes, tail),
             "a sparse 3.5 GiB log written")) {
    return;
  }
  platform::SystemClock clock;
  Child panel = start_child(quoted(dir + L"\\quelora_bot_gui_dev.exe"));
  HWND window = nullptr;
  std::string shown;
  const std::string last_line = log_line("huge", 4999).substr(0, 98);
  check(log, wait_until(clock, kWait, [&] {
          window = window_of(panel.pid, L"QueloraBotGUI");
          shown = window ? control_text(GetDlgItem(window, ids::txt_log)) : "";
          return shown.find(last_line) != std::string::npos;
        }),
        "the panel shows the 3.5 GiB log's last line");
  check(log, shown.size() <= quelora::panel::kFirstLogReadBytes && shown.rfind("[2026-12-15 08:00:00] huge ", 0) == 0,
        "at most its last 256 KB, from a line start", std::to_string(shown.size()) + " bytes");
  stop_child(panel);

  RunLog run_log(std::filesystem::path(log_file), clock);
  run_log.log("after the rotation");
  LARGE_INTEGER rotated_size{};
  WIN32_FILE_ATTRIBUTE_DATA rotated{};
  // When there is no .1 file the size stays 0 and the check below fails.
  if (GetFileAttributesExW((log_file + L".1").c_str(), GetFileExInfoStandard, &rotated)) {
    rotated_size.HighPart = static_cast<LONG>(rotated.nFileSizeHigh);
    rotated_size.LowPart = rotated.nFileSizeLow;
  }
  const std::string current = read_bytes(log_file);
  // The new log must hold one entry and nothing else: 22 bytes of stamp with its blank, 18 of
  // message and 2 of CR LF, with the stamp's closing bracket at index 20. The .1 file must have
  // the old size to the byte, 3,758,596,384.
  check(log, static_cast<std::uint64_t>(rotated_size.QuadPart) == kHugeBytes + tail.size() &&
                 current.size() == 22 + 18 + 2 && current.find("] after the rotation\r\n") == 20,
        "the daemon's log moves the 3.5 GiB log to .1 and starts anew",
        std::to_string(rotated_size.QuadPart) + " / " + current);
  DeleteFileW((log_file + L".1").c_str());
}

int run_tests() {
  CheckLog log;
  const std::wstring dir = scratch_dir(L"panel_log_test");
  const std::wstring panel_exe = own_dir() + L"\\..\\..\\panel\\quelora_bot_gui_dev.exe";
  if (!check(log, CopyFileW(panel_exe.c_str(), (dir + L"\\quelora_bot_gui_dev.exe").c_str(), FALSE) != 0,
             "panel copied")) {
    return finish(log, "panel_log_test");
  }
  const std::wstring log_file = dir + L"\\quelora_bot_dev.log";
  {
    std::string bytes;
    bytes.reserve(kStartLogBytes);
    // The loop ends with the first line that reaches the size, after 209,716 lines or 20,971,600
    // bytes.
    for (int i = 0; bytes.size() < kStartLogBytes; ++i) bytes += log_line("start", i);
    append_file(log_file, bytes);
  }
  platform::SystemClock clock;
  Child panel = start_child(quoted(dir + L"\\quelora_bot_gui_dev.exe"));
  HWND window = nullptr;
  wait_until(clock, kWait, [&] { return (window = window_of(panel.pid, L"QueloraBotGUI")) != nullptr; });
  if (check(log, window != nullptr, "the panel's window shows")) {
    check_large_log(log, log_file, window);
    check_second_panel(log, dir, window);
  }
  // The panel is stopped before the daemon check, which compares the run log byte for byte around
  // a daemon's start.
  stop_child(panel);
  check_second_daemon(log, dir);
  check_huge_log(log, panel_exe);
  return finish(log, "panel_log_test");
}

}  // namespace

int main() { return run_tests(); }
