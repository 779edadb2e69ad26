// Reading the daemon's run log line by line, and telling its own words from quoted ones.
// The daemon quotes outside text in its lines (replies, contacts' messages, titles read off
// the screen, the service's error bodies), always after a fixed prefix and never across a
// line break; so a status marker counts only at the very start of a line's message part,
// right after the timestamp the daemon put there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelora::panel {

// The message part of a line that starts with the daemon's "[YYYY-MM-DD HH:MM:SS] " stamp;
// nullopt for any other line (a continuation of a message that held a line break, a
// stranger's text).
std::optional<std::string_view> daemon_message(std::string_view line);

// Cuts new log text (LF line ends, possibly ending mid-line) into complete lines.
class LogLineSplitter {
 public:
  void feed(std::string_view text, const std::function<void(std::string_view line)>& on_line);
  // The log started over: a piece kept from before belongs to no line now.
  void reset();

 private:
  std::string partial_;
  // The current line outgrew the longest line the daemon writes; it is dropped whole, since
  // a kept tail of it would start mid-line and could look like a line of its own.
  bool overlong_ = false;
};

}  // namespace quelora::panel
