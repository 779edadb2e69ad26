// Following the daemon's run log: the text appended since the last read, and emptying it.
// The daemon rotates the log into "quelora_bot_dev.log.1"; a read that finds the log
// rotated finishes the old part before it goes on with the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace quelora::panel {

// The panel's first read takes at most the log's last 256 KB, from a line start on.
inline constexpr std::uint64_t kFirstLogReadBytes = 256 * 1024;
// A later read takes at most this much: older new text would be cut from the view anyway.
inline constexpr std::uint64_t kMaxLogReadBytes = 1024 * 1024;

// The tail position, shared by the monitor (advances it) and the clear button (resets it).
struct LogTail {
  std::mutex lock;
  std::uint64_t log_pos = 0;
  // False until the first read: that one starts near the end.
  bool started = false;
  // The last read began inside a line: what comes up to the next line end is dropped.
  bool skip_to_line_start = false;
  // Bytes read but not shown yet: a character or a CR LF that the last read cut in two.
  std::string pending;
  // The last bytes before log_pos. Found again there, the log is still the file read so far;
  // found at that place in ".1", the log was rotated.
  std::string seen_tail;
};

struct LogChunk {
  std::string text;
  // The file had become shorter than the position read so far (emptied or replaced by
  // another program): `text` is the file from its start and the view starts over.
  bool restarted = false;
  // More had arrived than a read takes: older new text was left out, `text` begins at a
  // line start and the view starts over with it.
  bool gap = false;
};

// UTF-8 text with undecodable bytes dropped and CR LF / lone CR turned into LF.
std::string decode_log_bytes(std::string_view bytes);

// How many bytes at the end of `bytes` may still be completed by the next read: the start
// of a multi-byte character, or a CR whose LF may follow.
std::size_t unfinished_tail_length(std::string_view bytes);

// Everything after log_pos, decoded; empty when the log is missing or unreadable. An
// unfinished tail waits in `pending` for the next read.
LogChunk read_new_log_text(LogTail& tail, const std::filesystem::path& log_file);

// Empties the log and its rotated part (when there is one), creating a missing log, and
// resets log_pos; false when either cannot be written.
bool clear_log_file(LogTail& tail, const std::filesystem::path& log_file);

}  // namespace quelora::panel
