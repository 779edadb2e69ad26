// One reply in the owner's voice from the chat-completions service, with the contact's
// recent exchanges as context.
#pragma once

#include <filesystem>
#include <string>

#include "daemon/core/daemon_context.h"
#include "daemon/core/run_log.h"
#include "daemon/reply/conversation_memory.h"
#include "platform/platform.h"

namespace quelora {

// Sent whenever no reply could be obtained; never cleaned and never remembered.
inline constexpr const char* kFallbackReply = "在呢，刚才没注意看手机，怎么啦？";

// What reply generation uses of the daemon.
struct ReplyContext {
  const std::filesystem::path& settings_file;
  platform::Protect& protect;
  platform::Clock& clock;
  platform::Http& http;
  RunLog& log;
  ConversationHistory& history;
};

// The cleaned reply (possibly empty) or the fallback reply; service failures are logged
// and never reach the caller. Settings are read afresh on every call. The exchange is not
// remembered here: the caller remembers it once the reply was seen sent.
std::string generate_ai_reply(const ReplyContext& ctx, const std::string& sender, const std::string& message_content);
std::string generate_ai_reply(DaemonContext& ctx, const std::string& sender, const std::string& message_content);

}  // namespace quelora
