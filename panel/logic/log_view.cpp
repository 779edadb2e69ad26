#include "panel/logic/log_view.h"

#include <algorithm>

namespace quelora::panel {
namespace {

// The first line start at or after `pos`; the text's end when none follows.
std::size_t line_start_from(const std::string& text, std::size_t pos) {
  if (pos == 0) return 0;
  const std::size_t line_end = text.find('\n', pos - 1);
  return line_end == std::string::npos ? text.size() : line_end + 1;
}

}  // namespace

LogViewUpdate LogView::take(const LogChunk& chunk) {
  LogViewUpdate update;
  if (chunk.restarted || chunk.gap) {
    text_.clear();
    update.replace = true;
  }
  const std::size_t shown = text_.size();
  text_ += chunk.text;
  std::size_t cut = 0;
  if (text_.size() > kLogViewMaxBytes) cut = line_start_from(text_, text_.size() - kLogViewTrimmedBytes);
  // A cut into the new text itself leaves nothing of what the window shows.
  if (cut > shown) update.replace = true;
  if (update.replace) {
    text_.erase(0, cut);
    update.append = text_;
    return update;
  }
  update.drop_units = window_units(std::string_view(text_).substr(0, cut));
  text_.erase(0, cut);
  update.append = chunk.text;
  return update;
}

std::vector<std::string> split_for_window(std::string_view text, std::size_t max_bytes) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    std::size_t length = std::min(text.size(), max_bytes);
    if (length < text.size()) {
      const std::size_t line_end = text.rfind('\n', length - 1);
      if (line_end != std::string_view::npos) {
        length = line_end + 1;
      } else {
        // Back to the start of the character the cut would fall in.
        while (length > 1 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
      }
    }
    pieces.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return pieces;
}

std::size_t window_units(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      units += 2;
    } else if (byte >= 0xF0) {
      units += 2;  // a character beyond the BMP: a surrogate pair
    } else if ((byte & 0xC0) != 0x80) {
      units += 1;
    }
  }
  return units;
}

}  // namespace quelora::panel
