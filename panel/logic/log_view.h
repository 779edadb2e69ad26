// What the panel's log window shows: the run log's newest text, at most 1 MB of it. Past
// that the oldest lines go, down to 768 KB, so the window is not cut anew at every poll.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "panel/logic/log_tail.h"

namespace quelora::panel {

inline constexpr std::size_t kLogViewMaxBytes = 1024 * 1024;
inline constexpr std::size_t kLogViewTrimmedBytes = 768 * 1024;

// One change to the window: everything replaced by `append`, or the first `drop_units`
// characters deleted and `append` added at the end.
struct LogViewUpdate {
  bool replace = false;
  std::size_t drop_units = 0;
  std::string append;
};

class LogView {
 public:
  // The change that shows a new piece of the log.
  LogViewUpdate take(const LogChunk& chunk);
  void clear() { text_.clear(); }
  // UTF-8, LF line ends: what the window holds.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Text for the window is handed over in pieces of at most this size, each one a short step
// for the window's thread, which answers other messages between them.
inline constexpr std::size_t kLogWindowPieceBytes = 16 * 1024;

// `text` in pieces of at most `max_bytes` that together are `text`: each ends after its last
// line end, or, in a line longer than that, between two characters.
std::vector<std::string> split_for_window(std::string_view text, std::size_t max_bytes = kLogWindowPieceBytes);

// The characters a Windows edit control counts for this text: UTF-16 units, each LF shown
// as CR LF.
std::size_t window_units(std::string_view utf8);

}  // namespace quelora::panel
