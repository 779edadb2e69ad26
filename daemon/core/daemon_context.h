// Everything the daemon's single thread owns for the life of the process.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/chat_message.h"
#include "common/paths.h"
#include "daemon/core/run_log.h"
#include "daemon/ocr/ocr_line.h"
#include "platform/platform.h"

namespace quelora {

struct DaemonState {
  // contact -> signature (name + joined pending text) last taken up
  std::map<std::string, std::string> last_processed_signature;
  // contact -> remembered chat messages, oldest first
  std::map<std::string, std::vector<ChatMessage>> api_conversation_history;
  // contact -> system-clock time of the last click on its unread badge
  std::map<std::string, double> last_clicked_candidate_time;
  std::optional<std::string> last_chat_hash;
  std::optional<std::string> last_sidebar_hash;
  double last_full_scan_time = 0.0;
  // the settings warnings of the last read, each logged when it first appeared
  std::set<std::string> settings_warnings;
};

struct DaemonContext {
  platform::Platform& os;
  OcrEngine& ocr;
  RunLog& log;
  SharedFiles files;
  DaemonState state;
};

}  // namespace quelora
