#include "platform/win32/clipboard.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

// Movable global memory holding the text and its terminator; nullptr when allocation fails.
HGLOBAL global_text(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return nullptr;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, text.c_str(), bytes);
  GlobalUnlock(memory);
  return memory;
}

}  // namespace

std::optional<std::string> Win32Clipboard::text() {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> result;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
      std::size_t length = 0;
      while (length < limit && chars[length] != L'\0') ++length;
      result = to_utf8(chars, length);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

bool Win32Clipboard::set_text(const std::string& utf8) {
  HGLOBAL memory = global_text(to_wide(utf8));
  if (memory == nullptr) return false;
  if (!OpenClipboard(nullptr)) {
    GlobalFree(memory);
    return false;
  }
  // Once SetClipboardData succeeds the system owns the memory; otherwise it is still ours.
  const bool placed = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (!placed) GlobalFree(memory);
  CloseClipboard();
  return placed;
}

}  // namespace quelora::platform::win32
