/*
 * Has the system split the process's command line and converts the parts after the first to UTF-8.
 */
#include "platform/win32/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {

std::vector<std::string> command_line_arguments() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(to_utf8(args[i]));
  // The pointer array and its strings share one allocation, so a single LocalFree releases both,
  // after the copies are made.
  LocalFree(args);
  return arguments;
}

}  // namespace quelora::platform::win32
