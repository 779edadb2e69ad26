#include "panel/logic/service_note.h"

#include "common/service_failure.h"

namespace quelora::panel {
namespace {

bool has(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

}  // namespace

void ServiceNote::feed(std::string_view text) {
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    partial_.append(text.substr(0, end));
    line(partial_);
    partial_.clear();
    text.remove_prefix(end + 1);
  }
  partial_.append(text);
}

void ServiceNote::reset() { *this = ServiceNote(); }

// The daemon's own lines: the request, its failure, the plain words, and the reply typed.
void ServiceNote::line(std::string_view text) {
  const std::string marker = std::string("] ") + kServiceAdviceMarker;
  if (const auto at = text.find(marker); at != std::string_view::npos) {
    advice_ = std::string(text.substr(at + marker.size()));
  } else if (has(text, "] 🤖 正在调用大模型")) {
    calling_ = true;
    failed_ = false;
  } else if (has(text, "] API HTTP ") || has(text, "] API Error: ")) {
    failed_ = true;
  } else if (has(text, "] 📤 正在回复")) {
    if (calling_ && !failed_) advice_.clear();
    calling_ = false;
  }
}

}  // namespace quelora::panel
