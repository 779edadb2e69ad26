/*
 * Reads and writes the system clipboard through a scope object that opens it and closes it again
 * on every return path. Writers empty the clipboard first and then hand over one global memory
 * block per format. A snapshot walks the available formats, copies those held in plain memory up
 * to a size cap and lists the rest with a reason; restore puts the copied ones back under their
 * ids. Text crosses between UTF-8 outside and UTF-16 on the clipboard.
 */
#include "platform/win32/clipboard.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/portable/clipboard_formats.h"
#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

// Movable global memory holding a copy of the bytes; nullptr when allocation fails.
HGLOBAL global_copy(const void* data, std::size_t bytes) {
  // SetClipboardData expects movable memory, which has to be locked to get a pointer for the copy.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return nullptr;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, data, bytes);
  GlobalUnlock(memory);
  return memory;
}

// Places one format on the open clipboard. Once SetClipboardData succeeds the system owns
// the memory; otherwise it is still ours.
bool place(UINT format, const void* data, std::size_t bytes) {
  HGLOBAL memory = global_copy(data, bytes);
  if (memory == nullptr) return false;
  if (SetClipboardData(format, memory) != nullptr) return true;
  GlobalFree(memory);
  return false;
}

bool place_text(const std::string& utf8) {
  const std::wstring wide = to_wide(utf8);
  // The size is in bytes and includes the terminator that CF_UNICODETEXT requires: "ab" takes (2 +
  // 1) * 2 = 6 bytes.
  return place(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
}

// The clipboard opened by this thread for the scope's life.
class OpenedClipboard {
 public:
  OpenedClipboard() : open_(OpenClipboard(nullptr) != 0) {}
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  // Copying is disabled because a second owner would close the clipboard twice.
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

// Only ids from first_registered upwards are looked up by name in the system; lower ids, and
// lookups that fail, use the standard name table.
std::string format_name(UINT format) {
  if (format < clipboard_format::first_registered) return standard_clipboard_format_name(format);
  wchar_t name[256];
  const int length = GetClipboardFormatNameW(format, name, 256);
  return length > 0 ? to_utf8(name, static_cast<std::size_t>(length)) : standard_clipboard_format_name(format);
}

// The bytes of one memory format of the open clipboard; nullopt when it cannot be read.
std::optional<std::string> read_memory_format(HANDLE data) {
  // GlobalSize reports the size of the allocated block, which may exceed what its writer asked
  // for, so the copy can carry trailing padding.
  const SIZE_T size = data != nullptr ? GlobalSize(data) : 0;
  if (size == 0) return std::nullopt;
  const void* source = GlobalLock(data);
  if (source == nullptr) return std::nullopt;
  std::string bytes(static_cast<const char*>(source), size);
  GlobalUnlock(data);
  return bytes;
}

}  // namespace

std::optional<std::string> Win32Clipboard::text() {
  // This check works without opening the clipboard, so a clipboard without text returns early and
  // never blocks other programs.
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
  const OpenedClipboard opened;
  if (!opened) return std::nullopt;
  std::optional<std::string> result;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The block's size bounds the search for the terminator, so text that lacks one is not read
      // past its end.
      const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
      std::size_t length = 0;
      while (length < limit && chars[length] != L'\0') ++length;
      result = to_utf8(chars, length);
      GlobalUnlock(data);
    }
  }
  return result;
}

bool Win32Clipboard::set_text(const std::string& utf8) {
  const OpenedClipboard opened;
  // The order matters: emptying after placing the text would discard it, and a failed step stops
  // the later ones.
  return opened && EmptyClipboard() && place_text(utf8);
}

std::optional<ClipboardSnapshot> Win32Clipboard::snapshot(std::size_t max_bytes) {
  const OpenedClipboard opened;
  if (!opened) return std::nullopt;
  using Reason = SkippedClipboardFormat::Reason;
  ClipboardSnapshot result;
  std::size_t total = 0;
  // Enumeration starts from 0, takes the previous id to find the next, and returns 0 at the end.
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    std::string name = format_name(format);
    // The data of such a format is not a global memory block, so GlobalSize and GlobalLock must
    // not be applied to it.
    if (!is_memory_clipboard_format(format)) {
      result.skipped.push_back({std::move(name), Reason::handle_data, 0});
      continue;
    }
    HANDLE data = GetClipboardData(format);
    const std::size_t size = data != nullptr ? GlobalSize(data) : 0;
    // A format over the cap is skipped without ending the walk: with a cap of 100 and 60 used, one
    // of 50 is skipped but a later one of 30 still fits. Missing data counts as size 0 and is
    // reported as unreadable below.
    if (total + size > max_bytes) {
      result.skipped.push_back({std::move(name), Reason::over_size_cap, size});
      continue;
    }
    std::optional<std::string> bytes = read_memory_format(data);
    if (!bytes) {
      result.skipped.push_back({std::move(name), Reason::unreadable, 0});
      continue;
    }
    total += bytes->size();
    result.formats.push_back({format, std::move(name), std::move(*bytes)});
  }
  return result;
}

bool Win32Clipboard::restore(const ClipboardSnapshot& snapshot) {
  const OpenedClipboard opened;
  if (!opened || !EmptyClipboard()) return false;
  bool all_placed = true;
  for (const ClipboardFormat& format : snapshot.formats) {
    // place comes before && so that one failure does not keep the remaining formats from being
    // tried.
    all_placed = place(format.id, format.bytes.data(), format.bytes.size()) && all_placed;
  }
  return all_placed;
}

bool Win32Clipboard::set_private_text(const std::string& utf8) {
  const OpenedClipboard opened;
  if (!opened || !EmptyClipboard() || !place_text(utf8)) return false;
  // A DWORD of 0 in the two "Can..." formats means no; the exclusion format works by being
  // present.
  const DWORD zero = 0;
  bool all_placed = true;
  for (const wchar_t* mark : {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
                              L"CanUploadToCloudClipboard"}) {
    // Registering a name that already exists returns the existing id, so repeated calls are
    // harmless.
    const UINT format = RegisterClipboardFormatW(mark);
    // When a mark fails the text is already on the clipboard, so false here does not mean that
    // nothing was placed.
    all_placed = format != 0 && place(format, &zero, sizeof zero) && all_placed;
  }
  return all_placed;
}

std::uint32_t Win32Clipboard::sequence_number() { return GetClipboardSequenceNumber(); }

}  // namespace quelora::platform::win32
