// File access shared by the two programs. Nothing is ever locked: on Windows every open
// lets others read, write, delete and replace the file meanwhile, so the panel can empty
// the log or replace the settings while the daemon has them open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelora::platform {

// The whole file; nullopt when it is missing or cannot be read.
std::optional<std::string> read_shared_file(const std::filesystem::path& file);

// The file's size in bytes, 64-bit wide; nullopt when it is missing or cannot be read.
std::optional<std::uint64_t> shared_file_size(const std::filesystem::path& file);

// Up to `length` bytes from `offset` on (fewer at the file's end, none past it); nullopt when
// the file is missing or cannot be read.
std::optional<std::string> read_shared_file_range(const std::filesystem::path& file, std::uint64_t offset,
                                                  std::size_t length);

// Creates the file when missing and appends the bytes; false on any failure.
bool append_shared_file(const std::filesystem::path& file, std::string_view bytes);

// Creates or empties the file and writes the bytes; false on any failure.
bool write_shared_file(const std::filesystem::path& file, std::string_view bytes);

// Puts `source` in the place of `target` in one step. Refuses a read-only target, and
// retries briefly while another program holds the target without delete sharing.
bool replace_file(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace quelora::platform
