/*
 * Lists, finds, watches and ends processes by their ids. list takes names from a snapshot and
 * opens each process again for its command line, while find takes both from one handle. A command
 * line is read out of the other process's memory, then split and rejoined; a step that fails there
 * yields an empty string, not an error. watch hands out an object that owns an open handle,
 * through which the exit code can be asked for later.
 */
#include "platform/win32/processes.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <memory>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

// Copies one T out of the other process's address space. A partial copy counts as failure, so
// callers use the value only when it is whole.
template <typename T>
bool read_remote(HANDLE process, const void* address, T& value) {
  SIZE_T got = 0;
  return ReadProcessMemory(process, address, &value, sizeof(T), &got) && got == sizeof(T);
}

// The raw command line from the process environment block; "" when it cannot be read.
std::wstring raw_command_line(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  ULONG got = 0;
  // The way leads from the PEB's address to the PEB, its process parameters and the text buffer.
  // Those pointers are valid only inside the other process, so each level needs a remote read of
  // its own.
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic), &got) < 0 ||
      basic.PebBaseAddress == nullptr) {
    return {};
  }
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (!read_remote(process, basic.PebBaseAddress, peb) || peb.ProcessParameters == nullptr ||
      !read_remote(process, peb.ProcessParameters, parameters)) {
    return {};
  }
  // Length counts bytes, not characters, and leaves out any terminator: 20 bytes make a string of
  // 10 characters.
  const UNICODE_STRING& line = parameters.CommandLine;
  if (line.Buffer == nullptr || line.Length == 0) return {};
  std::wstring text(line.Length / sizeof(wchar_t), L'\0');
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, line.Buffer, text.data(), line.Length, &read) || read != line.Length) return {};
  return text;
}

// Arguments split as the C runtime does, joined with single blanks.
std::string joined_arguments(const std::wstring& raw) {
  if (raw.empty()) return {};  // CommandLineToArgvW would answer with our own path
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(raw.c_str(), &count);
  if (args == nullptr) return {};
  std::wstring joined;
  // The split removes the quotes: "C:\a b\x.exe" /q comes out as C:\a b\x.exe /q, so a blank
  // inside an argument looks like one between two.
  for (int i = 0; i < count; ++i) {
    if (i > 0) joined += L' ';
    joined += args[i];
  }
  // The array and its strings are one block, so a single free releases them all.
  LocalFree(args);
  return to_utf8(joined);
}

std::string command_line_of(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return {};
  const std::wstring raw = raw_command_line(process);
  CloseHandle(process);
  return joined_arguments(raw);
}

// The process handle, kept open so the system keeps the exit code for us.
class Win32WatchedProcess final : public WatchedProcess {
 public:
  // Takes over the handle, which must carry the rights to wait and to query the exit code.
  explicit Win32WatchedProcess(HANDLE process) : process_(process) {}
  ~Win32WatchedProcess() override { CloseHandle(process_); }
  Win32WatchedProcess(const Win32WatchedProcess&) = delete;
  Win32WatchedProcess& operator=(const Win32WatchedProcess&) = delete;

  std::optional<std::uint32_t> exit_code() override {
    // Waited on rather than asked for STILL_ACTIVE, which is also a possible exit code.
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) return std::nullopt;
    return static_cast<std::uint32_t>(code);
  }

 private:
  HANDLE process_;
};

}  // namespace

std::string image_name_of(HANDLE process) {
  wchar_t path[MAX_PATH] = {};
  // Goes in as the buffer's size in characters and comes back as the path's length without the
  // terminator.
  DWORD size = MAX_PATH;
  if (!QueryFullProcessImageNameW(process, 0, path, &size)) return {};
  const std::wstring full(path, size);
  const auto slash = full.find_last_of(L"\\/");
  return to_utf8(slash == std::wstring::npos ? full : full.substr(slash + 1));
}

std::unique_ptr<WatchedProcess> Win32Processes::watch(std::uint32_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return nullptr;
  // A process object outlives its process while a handle to it is open, so an ended process can
  // still be opened. It is treated as not found.
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
    CloseHandle(process);
    return nullptr;
  }
  return std::make_unique<Win32WatchedProcess>(process);
}

std::optional<ProcessInfo> Win32Processes::find(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) {
    // Running but closed to us: listed without a command line, as the table would.
    process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return std::nullopt;
  }
  DWORD exit_code = 0;
  const bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
  ProcessInfo info{pid, image_name_of(process), joined_arguments(raw_command_line(process))};
  CloseHandle(process);
  if (!running) return std::nullopt;
  return info;
}

std::vector<ProcessInfo> Win32Processes::list() {
  std::vector<ProcessInfo> processes;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return processes;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // A process that cannot be opened is still listed, with an empty command line.
    processes.push_back(
        ProcessInfo{entry.th32ProcessID, to_utf8(std::wstring(entry.szExeFile)), command_line_of(entry.th32ProcessID)});
  }
  CloseHandle(snapshot);
  return processes;
}

bool Win32Processes::terminate(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (process == nullptr) return false;
  // The process gets exit code 1. Success means that its end has begun, not that it is already
  // gone.
  const bool ended = TerminateProcess(process, 1) != FALSE;
  CloseHandle(process);
  return ended;
}

std::uint32_t Win32Processes::own_pid() { return GetCurrentProcessId(); }

}  // namespace quelora::platform::win32
