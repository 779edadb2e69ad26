// The owner's hand at the keyboard and on the mouse, timed against the daemon's send, for the
// Wine checks: single input events injected through SendInput on command, each reported on the
// test chat client's timeline clock (the performance counter every process shares).
//
//   test_owner_hand.exe --commands FILE --report FILE [--timeline FILE]
//
// Commands arrive in FILE (written elsewhere and renamed into place; taken and deleted), one
// per drop:
//   key-after-paste MS WAIT_S   reports "armed<TAB>ms", waits up to WAIT_S seconds for the next
//                               "key<TAB>Ctrl+V<TAB>input" line the client appends to its
//                               timeline (--timeline) after that, then presses and
//                               releases F24 (a key that types nothing) MS milliseconds after
//                               that line's time. Reports
//                               "key<TAB>paste_ms<TAB>seen_ms<TAB>due_ms<TAB>down_ms" (seen: when
//                               the line was read), or "no-paste" when none came.
//   click X Y                   a left click at screen point X,Y (absolute move, press, release).
//                               Reports "click<TAB>X<TAB>Y<TAB>down_ms".
//   click-after-paste MS WAIT_S X Y   the same click, MS milliseconds after the next pasting
//                               Ctrl+V as for key-after-paste; reports "armed" first and
//                               "no-paste" when none came.
//   cancel                      reports "cancelled"; any drop while one waits for the paste ends
//                               the wait that way (and is not applied)
//   quit                        ends the program.
// The report gets "ready<TAB>ms" first, "refused<TAB>what" when the system refused an
// injection and "bad-command" for a drop it cannot read. Exit status 2 on bad arguments.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <string>

#include "tests/wine/chat_client/client_files.h"
#include "tests/wine/chat_client/timeline_clock.h"

namespace {

using quelora::testclient::append_line;
using quelora::testclient::counter_ms;
using quelora::testclient::take_file;

struct Options {
  std::wstring commands;
  std::wstring report;
  std::wstring timeline;
};

bool parse_options(Options& o) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool ok = argv != nullptr && argc % 2 == 1;
  for (int i = 1; ok && i + 1 < argc; i += 2) {
    const std::wstring arg = argv[i];
    if (arg == L"--commands") {
      o.commands = argv[i + 1];
    } else if (arg == L"--report") {
      o.report = argv[i + 1];
    } else if (arg == L"--timeline") {
      o.timeline = argv[i + 1];
    } else {
      ok = false;
    }
  }
  LocalFree(argv);
  return ok && !o.commands.empty() && !o.report.empty();
}

double now_ms() { return std::strtod(counter_ms().c_str(), nullptr); }

std::string ms_text(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ms);
  return text;
}

// Sleeps in short steps and spins for the last two milliseconds: a plain Sleep wakes up to a
// tick late.
void wait_until_ms(double due) {
  for (double left = due - now_ms(); left > 0.0; left = due - now_ms()) {
    Sleep(left > 3.0 ? 1 : 0);
  }
}

// Looked up before the first command: the first keyboard call of a process loads the keyboard
// layout, which under Wine delayed the first key by some 150 ms.
WORD f24_scan = 0;

bool key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = vk == VK_F24 ? f24_scan : static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return SendInput(1, &in, sizeof(in)) == 1;
}

bool mouse(DWORD flags, int x, int y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
  // Absolute coordinates run from 0 to 65535 across the primary screen.
  in.mi.dx = MulDiv(x, 65535, std::max(1, GetSystemMetrics(SM_CXSCREEN) - 1));
  in.mi.dy = MulDiv(y, 65535, std::max(1, GetSystemMetrics(SM_CYSCREEN) - 1));
  return SendInput(1, &in, sizeof(in)) == 1;
}

// The client's timeline from where it ended when made: the time of the next pasting Ctrl+V,
// read from whole lines only.
class TimelineTail {
 public:
  explicit TimelineTail(std::wstring path) : path_(std::move(path)) { offset_ = file_size(); }

  bool next_paste(double& paste_ms) {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at{};
    at.QuadPart = offset_;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) data.append(buffer, got);
    CloseHandle(file);
    const std::size_t end = data.rfind('\n');
    if (end == std::string::npos) return false;
    offset_ += static_cast<LONGLONG>(end + 1);
    std::istringstream lines(data.substr(0, end + 1));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos && line.compare(tab, std::string::npos, "\tkey\tCtrl+V\tinput") == 0) {
        paste_ms = std::strtod(line.substr(0, tab).c_str(), nullptr);
        return true;
      }
    }
    return false;
  }

 private:
  LONGLONG file_size() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  std::wstring path_;
  LONGLONG offset_ = 0;
};

// Waits for the client's next pasting Ctrl+V; false when none came in time or another
// command was dropped meanwhile.
bool wait_for_paste(const Options& o, double wait_s, double& paste_ms) {
  TimelineTail tail(o.timeline);
  append_line(o.report, "armed\t" + counter_ms());
  const double give_up = now_ms() + wait_s * 1000.0;
  while (!tail.next_paste(paste_ms)) {
    if (take_file(o.commands)) {
      append_line(o.report, "cancelled");
      return false;
    }
    if (now_ms() > give_up) {
      append_line(o.report, "no-paste");
      return false;
    }
    Sleep(1);
  }
  return true;
}

void key_after_paste(const Options& o, double after_ms, double wait_s) {
  double paste_ms = 0.0;
  if (!wait_for_paste(o, wait_s, paste_ms)) return;
  const double seen_ms = now_ms();
  const double due = paste_ms + after_ms;
  wait_until_ms(due);
  const bool down = key(VK_F24, false);
  const std::string down_ms = counter_ms();
  if (!down || !key(VK_F24, true)) {
    append_line(o.report, "refused\tkey");
    return;
  }
  append_line(o.report, "key\t" + ms_text(paste_ms) + "\t" + ms_text(seen_ms) + "\t" + ms_text(due) + "\t" + down_ms);
}

void click(const Options& o, int x, int y) {
  const bool down = mouse(MOUSEEVENTF_MOVE, x, y) && mouse(MOUSEEVENTF_LEFTDOWN, x, y);
  const std::string down_ms = counter_ms();
  if (!down || !mouse(MOUSEEVENTF_LEFTUP, x, y)) {
    append_line(o.report, "refused\tclick");
    return;
  }
  append_line(o.report, "click\t" + std::to_string(x) + "\t" + std::to_string(y) + "\t" + down_ms);
}

}  // namespace

int main() {
  Options o;
  if (!parse_options(o)) {
    std::fputws(L"usage: test_owner_hand --commands FILE --report FILE [--timeline FILE]\n", stderr);
    return 2;
  }
  f24_scan = static_cast<WORD>(MapVirtualKeyW(VK_F24, MAPVK_VK_TO_VSC));
  append_line(o.report, "ready\t" + counter_ms());
  for (;;) {
    const auto command = take_file(o.commands);
    if (!command) {
      Sleep(1);
      continue;
    }
    std::istringstream in(*command);
    std::string word;
    in >> word;
    if (word == "quit") return 0;
    if (word == "cancel") {  // nothing waits: the click went in already, or never was armed
      append_line(o.report, "cancelled");
      continue;
    }
    double after_ms = 0.0;
    double wait_s = 0.0;
    int x = 0;
    int y = 0;
    if (word == "key-after-paste" && !o.timeline.empty() && in >> after_ms >> wait_s) {
      key_after_paste(o, after_ms, wait_s);
    } else if (word == "click" && in >> x >> y) {
      click(o, x, y);
    } else if (word == "click-after-paste" && !o.timeline.empty() && in >> after_ms >> wait_s >> x >> y) {
      double paste_ms = 0.0;
      if (wait_for_paste(o, wait_s, paste_ms)) {
        wait_until_ms(paste_ms + after_ms);
        click(o, x, y);
      }
    } else {
      append_line(o.report, "bad-command");
    }
  }
}
