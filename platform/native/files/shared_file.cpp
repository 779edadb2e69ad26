/*
 * Reads, writes and replaces whole files or parts of them, reporting trouble through empty
 * optionals or false. Each call opens the file anew and keeps no handle, so nothing carries over
 * between calls. Append and overwrite share one writer and differ only in open mode.
 */
#include "platform/shared_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quelora::platform {
namespace {

bool write_with_mode(const std::filesystem::path& file, std::string_view bytes, std::ios::openmode mode) {
  std::ofstream out(file, std::ios::binary | mode);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the state is tested afterwards; a full disk may show up only
  // here.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

// A file that cannot be opened gives nullopt, while an empty file gives an empty string.
std::optional<std::string> read_shared_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> shared_file_size(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

std::optional<std::string> read_shared_file_range(const std::filesystem::path& file, std::uint64_t offset,
                                                  std::size_t length) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(static_cast<std::streamoff>(in.tellg()));
  // tellg returns -1 on failure, which would turn into a huge size, so the stream is checked
  // before size is used.
  if (!in) return std::nullopt;
  if (offset >= size) return std::string();
  // The length is cut to what remains: offset 90 and length 20 in a 100-byte file ask for 10
  // bytes.
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset)), '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // If the file shrank after it was measured, the read comes up short; keeping the count really
  // read drops the zero padding.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool append_shared_file(const std::filesystem::path& file, std::string_view bytes) {
  return write_with_mode(file, bytes, std::ios::app);
}

bool write_shared_file(const std::filesystem::path& file, std::string_view bytes) {
  return write_with_mode(file, bytes, std::ios::trunc);
}

bool replace_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code error;
  // A rename would silently replace a read-only file (and root ignores permissions), so
  // the target's own write bits decide, as they do on Windows.
  const auto status = std::filesystem::status(target, error);
  // Mode 0444 is refused and 0644 goes on. A missing target also goes on, to a plain rename.
  if (!error && std::filesystem::exists(status) &&
      (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
    return false;
  }
  // A rename cannot cross file systems; in that case the result is false and the source stays
  // where it was.
  std::filesystem::rename(source, target, error);
  return !error;
}

}  // namespace quelora::platform
