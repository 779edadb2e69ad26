/*
 * Reads, appends, overwrites and replaces files while letting other processes keep them open. Each
 * call opens its own handle with full sharing and closes it on return, so no state is kept between
 * calls. Both write functions go through one helper and differ only in access rights and in how an
 * existing file is treated. Replacing moves a finished file over the target and retries while
 * someone else holds it.
 */
#include "platform/shared_file.h"

#include <windows.h>

namespace quelora::platform {
namespace {

// Without delete sharing, an open handle here would block another process from renaming or
// deleting the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : handle_(h) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so a null test would miss it.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes three writes of 1, 1 and 0.5 GiB.
    const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // Zero bytes written counts as failure, since the loop would otherwise never end. Earlier
    // pieces stay in the file.
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Empty bytes still open the file, so it is created or truncated as the disposition says and the
// result is true.
bool open_and_write(const std::filesystem::path& file, std::string_view bytes, DWORD access, DWORD disposition) {
  FileHandle handle(CreateFileW(file.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle.valid() && write_all(handle.get(), bytes);
}

}  // namespace

std::optional<std::string> read_shared_file(const std::filesystem::path& file) {
  FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(handle.get(), buffer, sizeof buffer, &read, nullptr)) return std::nullopt;
    // A successful read of zero bytes marks the end of the file, so an empty file gives an empty
    // string and not nullopt.
    if (read == 0) return bytes;
    bytes.append(buffer, read);
  }
}

std::optional<std::uint64_t> shared_file_size(const std::filesystem::path& file) {
  // Asking for attributes alone lets this succeed even when another process has opened the file
  // without sharing reads.
  FileHandle handle(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!handle.valid() || !GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::string> read_shared_file_range(const std::filesystem::path& file, std::uint64_t offset,
                                                  std::size_t length) {
  FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!handle.valid() || !GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(size.QuadPart);
  // Starting at or past the end is an empty result, not an error; it also keeps the subtraction
  // below from wrapping.
  if (offset >= file_size) return std::string();
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle.get(), position, nullptr, FILE_BEGIN)) return std::nullopt;
  // The range is cut at the end of the file: 100 bytes from offset 950 of a 1000-byte file gives
  // 50.
  const auto wanted = static_cast<std::size_t>(length < file_size - offset ? length : file_size - offset);
  std::string bytes(wanted, '\0');
  std::size_t filled = 0;
  while (filled < wanted) {
    const std::size_t left = wanted - filled;
    const DWORD chunk = left > 1u << 30 ? 1u << 30 : static_cast<DWORD>(left);
    DWORD read = 0;
    if (!ReadFile(handle.get(), bytes.data() + filled, chunk, &read, nullptr)) return std::nullopt;
    // The file may have shrunk since its size was taken; the result is then cut to what was read.
    if (read == 0) break;
    filled += read;
  }
  bytes.resize(filled);
  return bytes;
}

bool append_shared_file(const std::filesystem::path& file, std::string_view bytes) {
  // Append access without general write access makes each write land at the current end of the
  // file, even if another process has extended it meanwhile.
  return open_and_write(file, bytes, FILE_APPEND_DATA, OPEN_ALWAYS);
}

bool write_shared_file(const std::filesystem::path& file, std::string_view bytes) {
  // CREATE_ALWAYS empties an existing file before the write, so a concurrent reader can see it
  // empty or partly written.
  return open_and_write(file, bytes, GENERIC_WRITE, CREATE_ALWAYS);
}

bool replace_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // A read-only target would fail with access denied, which the loop below treats as temporary, so
  // it is turned away before any retries.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  // While a reader has the target open the replace is refused; readers hold it only for
  // the moment of one read, so retry for up to about a second.
  for (int attempt = 0; attempt < 80; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    // These errors can come from another process holding a file for a moment; others will not pass
    // by waiting, so they end the attempt at once.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) return false;
    // 80 attempts with 12 ms pauses add up to about 960 ms.
    Sleep(12);
  }
  return false;
}

}  // namespace quelora::platform
