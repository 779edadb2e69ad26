/*
 * Reads what was appended to a log since the last call and cleans it up for display. Each read
 * first settles which file the saved position belongs to by comparing the bytes just before it,
 * then collects one or two stretches, cuts them to a budget, joins them with the bytes held back
 * last time and decodes the result. The state between calls lives in LogTail, and both reading and
 * clearing hold its lock throughout, so a clear cannot fall between a read's file access and its
 * position update.
 */
#include "panel/logic/log_tail.h"

#include <utf8proc.h>

#include <algorithm>
#include <vector>

#include "common/paths.h"
#include "platform/shared_file.h"

namespace quelora::panel {

std::string decode_log_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const char byte = bytes[pos];
    if (byte == '\r') {
      out += '\n';
      pos += (pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
      continue;
    }
    utf8proc_int32_t c;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data() + pos),
                                    static_cast<utf8proc_ssize_t>(bytes.size() - pos), &c);
    if (n <= 0) {
      ++pos;  // an undecodable byte is dropped
      continue;
    }
    out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
    pos += static_cast<std::size_t>(n);
  }
  return out;
}

std::size_t unfinished_tail_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (bytes.back() == '\r') return 1;
  // Walk back over continuation bytes (10xxxxxx) to the sequence's lead byte.
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;
    // The lead byte tells the sequence length. For a tail E4 BD, back is 2 and needed is 3, so 2
    // bytes wait; with E4 BD A0 both are 3 and nothing waits. Bytes from F8 up start no valid
    // sequence and are not held.
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back && byte < 0xF8 ? back : 0;
  }
  return 0;
}

namespace {

// Enough bytes to tell one place in the log from any other: a timestamp and then some.
constexpr std::size_t kSeenTailBytes = 64;

// A stretch of one file still to read.
struct LogPiece {
  std::filesystem::path file;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

bool ends_with_seen_tail(const std::filesystem::path& file, const LogTail& tail) {
  // Keeps the unsigned subtraction below from wrapping around.
  if (tail.seen_tail.size() > tail.log_pos) return false;
  const auto bytes = platform::read_shared_file_range(file, tail.log_pos - tail.seen_tail.size(), tail.seen_tail.size());
  return bytes && *bytes == tail.seen_tail;
}

// Drops the oldest bytes beyond `budget`, one more for the line end that proves where the
// first kept line starts; true when any were dropped.
bool keep_newest(std::vector<LogPiece>& pieces, std::uint64_t budget) {
  std::uint64_t total = 0;
  for (const auto& piece : pieces) total += piece.to - piece.from;
  if (total <= budget) return false;
  // For pieces of 300 and 700 bytes and a budget of 600, drop is 399: the first piece goes whole,
  // the second starts at 99, and 601 bytes remain. Since drop is below total, the loop cannot
  // empty the list.
  std::uint64_t drop = total - budget - 1;
  while (drop >= pieces.front().to - pieces.front().from) {
    drop -= pieces.front().to - pieces.front().from;
    pieces.erase(pieces.begin());
  }
  pieces.front().from += drop;
  return true;
}

}  // namespace

LogChunk read_new_log_text(LogTail& tail, const std::filesystem::path& log_file) {
  std::lock_guard guard(tail.lock);
  const auto size = platform::shared_file_size(log_file);
  if (!size) return {};
  LogChunk chunk;
  const bool first = !tail.started;
  std::vector<LogPiece> pieces;
  const bool same_file = tail.log_pos == 0 || (*size >= tail.log_pos && ends_with_seen_tail(log_file, tail));
  if (same_file) {
    pieces.push_back({log_file, tail.log_pos, *size});
  } else {
    const auto rotated = rotated_run_log(log_file);
    const auto rotated_size = platform::shared_file_size(rotated);
    if (rotated_size && *rotated_size >= tail.log_pos && ends_with_seen_tail(rotated, tail)) {
      pieces.push_back({rotated, tail.log_pos, *rotated_size});
    } else {
      chunk.restarted = true;
    }
    pieces.push_back({log_file, 0, *size});
  }
  const bool trimmed = keep_newest(pieces, first ? kFirstLogReadBytes : kMaxLogReadBytes);
  std::string bytes;
  std::string current_file_bytes;
  for (const auto& piece : pieces) {
    auto read = platform::read_shared_file_range(piece.file, piece.from, static_cast<std::size_t>(piece.to - piece.from));
    // The tail is still untouched here, so the next call starts again from the same position.
    if (!read) return {};
    if (piece.file == log_file) current_file_bytes = *read;
    bytes += *read;
  }
  tail.started = true;
  tail.log_pos = *size;
  // Where the last read ended, in the same file or across a rotation: a cut character waits.
  const bool follows_on = !chunk.restarted && !trimmed;
  // A read may bring fewer than 64 bytes, so the earlier tail is kept in front of them; after a
  // change of file or a trim it no longer borders on these bytes and is left out.
  const std::string seen = (same_file && !trimmed ? tail.seen_tail : std::string()) + current_file_bytes;
  tail.seen_tail = seen.substr(seen.size() - std::min(seen.size(), kSeenTailBytes));
  if (!follows_on) {
    tail.pending.clear();
    tail.skip_to_line_start = trimmed;
  }
  chunk.gap = trimmed && !first;
  std::string text = std::move(tail.pending) + bytes;
  tail.pending.clear();
  if (tail.skip_to_line_start) {
    const std::size_t line_end = text.find('\n');
    text.erase(0, line_end == std::string::npos ? text.size() : line_end + 1);
    // With no line end in this read the whole text is dropped and the flag stays set for the next
    // one.
    tail.skip_to_line_start = line_end == std::string::npos;
  }
  const std::size_t unfinished = unfinished_tail_length(text);
  tail.pending = text.substr(text.size() - unfinished);
  text.resize(text.size() - unfinished);
  chunk.text = decode_log_bytes(text);
  return chunk;
}

bool clear_log_file(LogTail& tail, const std::filesystem::path& log_file) {
  std::lock_guard guard(tail.lock);
  const auto rotated = rotated_run_log(log_file);
  if (platform::shared_file_size(rotated) && !platform::write_shared_file(rotated, "")) return false;
  if (!platform::write_shared_file(log_file, "")) return false;
  // The position is reset only once both writes have succeeded; a failure before that leaves the
  // tail as it was.
  tail.log_pos = 0;
  tail.started = true;
  tail.skip_to_line_start = false;
  tail.pending.clear();
  tail.seen_tail.clear();
  return true;
}

}  // namespace quelora::panel
