// Following the daemon's run log: the text appended since the last read, and emptying it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace quelora::panel {

// The tail position, shared by the monitor (advances it) and the clear button (resets it).
struct LogTail {
  std::mutex lock;
  std::uint64_t log_pos = 0;
  // Bytes read but not shown yet: a character or a CR LF that the last read cut in two.
  std::string pending;
};

struct LogChunk {
  std::string text;
  // The file had become shorter than the position read so far (emptied or replaced by
  // another program): `text` is the file from its start and the view starts over.
  bool restarted = false;
};

// UTF-8 text with undecodable bytes dropped and CR LF / lone CR turned into LF.
std::string decode_log_bytes(std::string_view bytes);

// How many bytes at the end of `bytes` may still be completed by the next read: the start
// of a multi-byte character, or a CR whose LF may follow.
std::size_t unfinished_tail_length(std::string_view bytes);

// Everything after log_pos, decoded; empty when the log is missing or unreadable. An
// unfinished tail waits in `pending` for the next read.
LogChunk read_new_log_text(LogTail& tail, const std::filesystem::path& log_file);

// Truncates (or creates) the log and resets log_pos; false when the file cannot be written.
bool clear_log_file(LogTail& tail, const std::filesystem::path& log_file);

}  // namespace quelora::panel
