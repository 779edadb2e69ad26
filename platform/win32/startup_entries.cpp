/*
 * Reads, writes and deletes the commands that Windows runs when the current user logs on, one
 * registry value per name. Each method goes straight to the registry and keeps nothing between
 * calls.
 */
#include "platform/win32/startup_entries.h"

#include <windows.h>

#include <cwchar>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

std::optional<std::string> Win32StartupEntries::command(const std::string& name) {
  const std::wstring value = to_wide(name);
  DWORD bytes = 0;
  // Asks only for the size in bytes; a missing value or one that is not a string already fails
  // here.
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The reported size includes the terminator: "abc" gives 8 bytes, so the buffer gets 5
  // characters.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts the spare characters, which would otherwise end up as null bytes in the result.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return to_utf8(text);
}

bool Win32StartupEntries::set_command(const std::string& name, const std::string& command) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::wstring value = to_wide(name);
  const std::wstring text = to_wide(command);
  // The size is in bytes and must count the terminator: "abc" is stored as 8.
  const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const bool stored =
      RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return stored;
}

bool Win32StartupEntries::remove(const std::string& name) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
  // Without the key there is no entry either, so the wanted state is already reached.
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  const LONG deleted = RegDeleteValueW(key, to_wide(name).c_str());
  RegCloseKey(key);
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

}  // namespace quelora::platform::win32
