#include "panel/logic/log_tail.h"

#include <fstream>
#include <iterator>
#include <utf8proc.h>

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
  chunk.text = decode_log_bytes(bytes);
  return chunk;
}

bool clear_log_file(LogTail& tail, const std::filesystem::path& log_file) {
  std::lock_guard guard(tail.lock);
  std::ofstream out(log_file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.close();
  tail.log_pos = 0;
  return true;
}

}  // namespace quelora::panel
