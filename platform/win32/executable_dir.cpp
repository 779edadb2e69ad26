/*
 * Asks Windows for the running module's path, growing the buffer until it fits, and falls back to
 * the current directory on failure.
 */
#include "platform/executable_dir.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace quelora::platform {

std::filesystem::path executable_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      std::error_code error;
      return std::filesystem::current_path(error);
    }
    // A length equal to the buffer size means the path was cut off, so the buffer doubles, e.g.
    // from 260 to 520.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quelora::platform
