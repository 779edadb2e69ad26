/*
 * Reads, takes and appends to files through Win32 calls; a handle is opened and closed within one
 * call, so nothing is kept between calls.
 */
#include "tests/wine/chat_client/client_files.h"

#include <windows.h>

namespace quelora::testclient {

std::optional<std::string> read_file(const std::wstring& path) {
  // Full sharing lets another process write or delete the file during the read. An empty file
  // gives an empty string, not nullopt.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

std::optional<std::string> take_file(const std::wstring& path) {
  auto content = read_file(path);
  // read_file has closed its handle by now, so it does not hold up the deletion.
  if (content) DeleteFileW(path.c_str());
  return content;
}

void append_line(const std::wstring& path, const std::string& line) {
  if (path.empty()) return;
  // Append access puts the write at the file's current end; OPEN_ALWAYS creates a file that is
  // absent.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string data = line + "\n";
  DWORD written = 0;
  WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace quelora::testclient
