/*
 * Encrypts and decrypts byte strings with DPAPI in the current user's context. Both directions
 * wrap the input without copying it, forbid system prompts, and turn the output buffer into a
 * string; nullopt reports a failed call.
 */
#include "platform/win32/protect.h"

#include <windows.h>

#include <dpapi.h>

namespace quelora::platform::win32 {
namespace {

// The blob borrows the string's memory, so the string must outlive it. The cast only fits the
// field's type: both callers pass the blob as input.
DATA_BLOB blob_of(const std::string& bytes) {
  DATA_BLOB blob{};
  blob.cbData = static_cast<DWORD>(bytes.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return blob;
}

// Copies the output blob and frees the system's buffer.
std::string take_blob(DATA_BLOB& out) {
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return bytes;
}

}  // namespace

std::optional<std::string> Win32Protect::protect(const std::string& plain) {
  DATA_BLOB in = blob_of(plain);
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  return take_blob(out);
}

std::optional<std::string> Win32Protect::unprotect(const std::string& blob) {
  DATA_BLOB in = blob_of(blob);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  return take_blob(out);
}

}  // namespace quelora::platform::win32
