#include "panel/logic/log_tail.h"

#include <utf8proc.h>
#include <fstream>
#include <iterator>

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
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back && byte < 0xF8 ? back : 0;
  }
  return 0;
}

LogChunk read_new_log_text(LogTail& tail, const std::filesystem::path& log_file) {
  std::lock_guard guard(tail.lock);
  std::ifstream in(log_file, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(static_cast<std::streamoff>(in.tellg()));
  if (!in) return {};
  LogChunk chunk;
  std::uint64_t start = tail.log_pos;
  if (size < start) {
    chunk.restarted = true;
    start = 0;
  }
  in.seekg(static_cast<std::streamoff>(start));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {};
  tail.log_pos = start + bytes.size();
  std::string text = (chunk.restarted ? std::string() : std::move(tail.pending)) + bytes;
  const std::size_t unfinished = unfinished_tail_length(text);
  tail.pending = text.substr(text.size() - unfinished);
  text.resize(text.size() - unfinished);
  chunk.text = decode_log_bytes(text);
  return chunk;
}

bool clear_log_file(LogTail& tail, const std::filesystem::path& log_file) {
  std::lock_guard guard(tail.lock);
  std::ofstream out(log_file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.close();
  tail.log_pos = 0;
  tail.pending.clear();
  return true;
}

}  // namespace quelora::panel
