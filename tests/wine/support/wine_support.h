// Helpers shared by the Windows-side test programs: a scratch folder, child processes and
// polling through the clock.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quelora::winetest {

// A fresh, empty folder under %TEMP% named after the program, its process ID and the time.
std::wstring scratch_dir(const std::wstring& program);

// The folder holding this executable (and the other test programs).
std::wstring own_dir();

std::wstring quoted(const std::wstring& path);

// Starts a program with a command line; the handle is nullptr when it could not start.
struct Child {
  HANDLE process = nullptr;
  DWORD pid = 0;
};
Child start_child(const std::wstring& command_line);
// Terminates the child if it still runs and closes its handle.
void stop_child(Child& child);

// Polls every 50 ms until the condition holds or the time-out passes.
bool wait_until(platform::Clock& clock, double timeout_seconds, const std::function<bool()>& condition);

void write_text_file(const std::wstring& path, const std::string& utf8);
// Lines without their line ends and trailing blanks; none when the file is missing.
std::vector<std::string> read_lines(const std::wstring& path);

}  // namespace quelora::winetest
