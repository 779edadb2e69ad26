// The owner's hand on the mouse, for the Wine checks: injects harmless input through
// SendInput (mouse moves of 0 px: the pointer stays put, yet the system stamps each one as the
// user's input, as it does a real hand on the mouse) until a stop file appears, and reports on
// the test chat client's timeline clock when the input began and when the last of it went in.
//
//   test_owner_input.exe --until STOP_FILE --report FILE [--every-ms N]
//
// The report gets "started<TAB>ms" after the first move and, once STOP_FILE exists,
// "stopped<TAB>ms<TAB>moves" with the moment the last move had gone in. Exit status 2 on bad
// arguments, 3 when the system refused an injection (the report then says "refused").
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/wine/chat_client/client_files.h"
#include "tests/wine/chat_client/timeline_clock.h"

namespace {

using quelora::testclient::append_line;
using quelora::testclient::counter_ms;

struct Options {
  std::wstring until;
  std::wstring report;
  DWORD every_ms = 100;  // well under any quiet time the daemon waits for
};

bool parse_options(Options& o) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool ok = argv != nullptr;
  for (int i = 1; ok && i + 1 < argc; i += 2) {
    const std::wstring arg = argv[i];
    if (arg == L"--until") {
      o.until = argv[i + 1];
    } else if (arg == L"--report") {
      o.report = argv[i + 1];
    } else if (arg == L"--every-ms") {
      wchar_t* end = nullptr;
      o.every_ms = std::wcstoul(argv[i + 1], &end, 10);
      ok = *end == L'\0' && o.every_ms > 0;
    } else {
      ok = false;
    }
  }
  ok = ok && argc % 2 == 1 && !o.until.empty() && !o.report.empty();
  LocalFree(argv);
  return ok;
}

bool inject_still_move() {
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;  // relative, by 0 px
  return SendInput(1, &move, sizeof(move)) == 1;
}

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main() {
  Options o;
  if (!parse_options(o)) {
    std::fputws(L"usage: test_owner_input --until STOP_FILE --report FILE [--every-ms N]\n", stderr);
    return 2;
  }
  long moves = 0;
  std::string last;
  do {
    if (!inject_still_move()) {
      append_line(o.report, "refused");
      return 3;
    }
    last = counter_ms();
    if (++moves == 1) append_line(o.report, "started\t" + last);
    Sleep(o.every_ms);
  } while (!file_exists(o.until));
  append_line(o.report, "stopped\t" + last + "\t" + std::to_string(moves));
  return 0;
}
