// Everything the daemon's single thread owns for the life of the process.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/chat_message.h"
#include "common/paths.h"
#include "common/service_failure.h"
#include "daemon/core/run_log.h"
#include "daemon/ocr/ocr_line.h"
#include "platform/platform.h"

namespace quelora {

// A reply whose send was refused before any key was pressed, kept for the text it answers.
struct KeptReply {
  std::string pending_text;  // the contact's joined pending text it answers
  std::string reply;         // as generated, without the reply prefix
};

struct DaemonState {
  // contact -> signature (name + joined pending text) last taken up
  std::map<std::string, std::string> last_processed_signature;
  // contact -> reply waiting for that contact's conversation to be open again
  std::map<std::string, KeptReply> kept_replies;
  // contact -> remembered chat messages, oldest first
  std::map<std::string, std::vector<ChatMessage>> api_conversation_history;
  // contact -> system-clock time of the last click on its unread badge
  std::map<std::string, double> last_clicked_candidate_time;
  std::optional<std::string> last_chat_hash;
  std::optional<std::string> last_sidebar_hash;
  double last_full_scan_time = 0.0;
  // Service failures already explained in the run log since the service last answered.
  std::set<ServiceFailure> explained_service_failures;
  // The settings warnings of the last read, each logged when it first appeared.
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
