/*
 * Gives the test programs their folders, child processes, polling and simple text files. A child
 * from start_child owns a process handle until stop_child closes it, so each successful start
 * needs a matching stop. Failures come back as empty values or go unreported, not as exceptions
 * made here.
 */
#include "tests/wine/support/wine_support.h"

#include <sstream>

#include "tests/wine/chat_client/client_files.h"

namespace quelora::winetest {

std::wstring scratch_dir(const std::wstring& program) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // Process IDs repeat across Wine sessions, so the start time makes the name unique.
  const std::wstring dir = std::wstring(temp) + program + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                           std::to_wstring(GetTickCount64());
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

std::wstring own_dir() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring full(path, length);
  return full.substr(0, full.find_last_of(L"\\/"));
}

std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

Child start_child(const std::wstring& command_line) {
  // CreateProcessW may write into its command line, so it gets a copy it can change.
  std::wstring command = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return {};
  }
  // Only the process handle is kept; the thread handle would otherwise leak.
  CloseHandle(info.hThread);
  return Child{info.hProcess, info.dwProcessId};
}

void stop_child(Child& child) {
  if (child.process == nullptr) return;
  // A wait of zero only asks whether the child still runs, so one that has already ended keeps its
  // own exit code.
  if (WaitForSingleObject(child.process, 0) == WAIT_TIMEOUT) TerminateProcess(child.process, 1);
  // TerminateProcess returns before the process is gone, so this gives it up to five seconds to
  // end.
  WaitForSingleObject(child.process, 5000);
  CloseHandle(child.process);
  // Clearing the handle makes a second call do nothing.
  child = {};
}

bool wait_until(platform::Clock& clock, double timeout_seconds, const std::function<bool()>& condition) {
  const double deadline = clock.steady() + timeout_seconds;
  for (;;) {
    // Tested before the deadline, so the condition runs at least once even with a time-out of
    // zero.
    if (condition()) return true;
    if (clock.steady() >= deadline) return false;
    clock.sleep(0.05);
  }
}

void write_text_file(const std::wstring& path, const std::string& utf8) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

std::vector<std::string> read_lines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::istringstream text(testclient::read_file(path).value_or(""));
  for (std::string line; std::getline(text, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Blank lines are kept: "a\r\n\nb" gives "a", an empty string and "b".
    lines.push_back(line);
  }
  return lines;
}

}  // namespace quelora::winetest
