#include "panel/logic/daemon_log_line.h"

namespace quelora::panel {
namespace {

// "[2026-12-15 08:00:00] ": the digits' places, and the fixed characters between them.
constexpr std::string_view kStampShape = "[0000-00-00 00:00:00] ";

// Far longer than any line that carries a marker (a reply there is at most 300 characters,
// an error body 100); what gets this far is a contact's long message or someone else's text.
constexpr std::size_t kMaxLineBytes = 8192;

bool has_stamp(std::string_view line) {
  if (line.size() < kStampShape.size()) return false;
  for (std::size_t i = 0; i < kStampShape.size(); ++i) {
    const char c = line[i];
    const bool fits = kStampShape[i] == '0' ? c >= '0' && c <= '9' : c == kStampShape[i];
    if (!fits) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> daemon_message(std::string_view line) {
  if (!has_stamp(line)) return std::nullopt;
  return line.substr(kStampShape.size());
}

void LogLineSplitter::feed(std::string_view text, const std::function<void(std::string_view line)>& on_line) {
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    if (!overlong_ && partial_.size() + end <= kMaxLineBytes) {
      partial_.append(text.substr(0, end));
      on_line(partial_);
    }
    partial_.clear();
    overlong_ = false;
    text.remove_prefix(end + 1);
  }
  if (overlong_) return;
  if (partial_.size() + text.size() > kMaxLineBytes) {
    partial_.clear();
    overlong_ = true;
    return;
  }
  partial_.append(text);
}

void LogLineSplitter::reset() {
  partial_.clear();
  overlong_ = false;
}

}  // namespace quelora::panel
