// Everything the daemon's single thread owns for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clientwin/client_coordinates.h"
#include "common/chat_message.h"
#include "common/paths.h"
#include "common/quiet_hours.h"
#include "daemon/core/repeat_guard.h"
#include "daemon/core/run_log.h"
#include "daemon/ocr/ocr_line.h"
#include "daemon/reply/conversation_memory.h"
#include "daemon/reply/service_outage.h"
#include "platform/platform.h"

namespace quelora {

// What the daemon knows of the owner at the keyboard.
struct OwnerPresenceState {
  // The last-input times (monotonic) the daemon's latest block of keystrokes caused: a
  // last-input time equal to one of them is the daemon's own, not the owner's.
  std::vector<double> own_input_times;
  // The owner's last input as last seen, also just before the daemon's keys hid it.
  std::optional<double> owner_last_input;
  bool lock_reported = false;
};

// A reply that was certainly not sent, kept for the text it answers.
struct KeptReply {
  std::string pending_text;  // the contact's joined pending text it answers
  std::string reply;         // as generated, without the reply prefix
  double kept_at = 0.0;      // monotonic time it was first kept
};

// Our reply as a paste left it in an input box without being sent.
struct OwnLeftover {
  std::string contact;     // whose proven conversation holds it; empty when not known
  std::string text;        // the reply as pasted
  std::vector<bool> ink;   // the box's ink with it, to tell it from the owner's draft
};

// The conversation memory's upkeep beside the memory itself.
struct MemoryKeeping {
  // Contacts by their last exchange, least recent first: the least recent go beyond the bound.
  MemoryRecency recency;
  // The panel's clear count as last read; none before the first cycle.
  std::optional<std::int64_t> clear_count_seen;
  bool file_loaded = false;  // the memory file was looked at in this run
  bool write_failure_logged = false;
};

struct DaemonState {
  // contact -> signature (name + joined pending text) last taken up
  std::map<std::string, std::string> last_processed_signature;
  // contact -> reply waiting for that contact's conversation to be open again
  std::map<std::string, KeptReply> kept_replies;
  // contact -> monotonic time until which the owner, who answered by hand, has it
  std::map<std::string, double> takeover_until;
  // contact -> remembered chat messages, oldest first
  ConversationHistory api_conversation_history;
  MemoryKeeping memory_keeping;
  // contact -> monotonic time of the last click on its unread badge
  std::map<std::string, double> last_clicked_candidate_time;
  std::optional<std::string> last_chat_hash;
  std::optional<std::string> last_sidebar_hash;
  double last_full_scan_time = 0.0;  // monotonic
  // The chat service's current outage, and the texts it left without a real reply.
  ServiceOutage service_outage;
  // The settings warnings of the last read, each logged when it first appeared.
  std::set<std::string> settings_warnings;
  OwnerPresenceState owner_presence;
  // Our last paste that was not sent, so that text found in a box later can be told to be
  // ours or the owner's.
  std::optional<OwnLeftover> own_leftover;
  // The last capture of a cycle was black or a single colour (or failed).
  bool client_frame_blank = false;
  // How clicks map to the client's coordinates, as last written to the run log.
  std::optional<ClientMapping> logged_click_mapping;
  // The client's UI scale last written to the run log; 0 before the first.
  double logged_ui_scale = 0.0;
  // Lines of lasting refusals and waits already written.
  RepeatGuard repeated_lines;
  // The owner's quiet window the daemon is in; none outside quiet hours.
  std::optional<QuietWindow> quiet_window;
  // Contacts whose conversation was looked at since the start or the last quiet window: a
  // pending text met at the first look is checked for its age before it is answered.
  std::set<std::string> first_looks_done;
};

struct DaemonContext {
  platform::Platform& os;
  OcrEngine& ocr;
  RunLog& log;
  SharedFiles files;
  DaemonState state;
};

}  // namespace quelora
