#include "panel/logic/service_note.h"

#include "common/service_failure.h"

namespace quelora::panel {

void ServiceNote::feed(std::string_view text) {
  lines_.feed(text, [this](std::string_view line) {
    if (const auto said = daemon_message(line)) message(*said);
  });
}

void ServiceNote::reset() { *this = ServiceNote(); }

std::string ServiceNote::advice() const {
  if (!outage_) return advice_;
  const std::string outage = "服务中断，每位好友最多收到一次兜底回复，恢复后补上最新消息的回复";
  return advice_.empty() ? outage : outage + "。" + advice_;
}

// The daemon's own lines, known by how they start: the outage's start and end, the request,
// its failure, the plain words, and the reply typed. The reply and the error body they
// quote come after these starts.
void ServiceNote::message(std::string_view text) {
  if (text.starts_with(kServiceOutageMarker)) {
    outage_ = true;
  } else if (text == kServiceRestoredLine) {
    outage_ = false;
    advice_.clear();
  } else if (text.starts_with(kServiceAdviceMarker)) {
    advice_ = std::string(text.substr(std::string_view(kServiceAdviceMarker).size()));
  } else if (text.starts_with("🤖 正在调用大模型")) {
    calling_ = true;
    failed_ = false;
  } else if (text.starts_with("API HTTP ") || text.starts_with("API Error: ")) {
    failed_ = true;
  } else if (text.starts_with("📤 正在回复")) {
    if (calling_ && !failed_) advice_.clear();
    calling_ = false;
  }
}

}  // namespace quelora::panel
