#include "platform/win32/shell.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cmath>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {

int Win32Shell::launch_hidden(const std::string& path, const std::string& working_dir) {
  const std::wstring file = to_wide(path);
  const std::wstring directory = to_wide(working_dir);
  HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, directory.empty() ? nullptr : directory.c_str(), SW_HIDE);
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

bool Win32Shell::open_document(const std::string& path) {
  const std::wstring file = to_wide(path);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

int Win32Shell::run_and_wait(const std::string& command_line, double timeout_seconds) {
  std::wstring command = to_wide(command_line);  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  const DWORD wait_ms = timeout_seconds > 0.0 && timeout_seconds < 4.0e6
                            ? static_cast<DWORD>(std::ceil(timeout_seconds * 1000.0))
                            : INFINITE;
  int exit_code = -1;
  if (WaitForSingleObject(process.hProcess, wait_ms) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) exit_code = static_cast<int>(code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return exit_code;
}

std::string Win32Shell::desktop_folder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path))) folder = to_utf8(std::wstring(path));
  CoTaskMemFree(path);
  return folder;
}

}  // namespace quelora::platform::win32
