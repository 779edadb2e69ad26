// One reply in the owner's voice from the chat-completions service, with the contact's
// recent exchanges as context.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "daemon/core/daemon_context.h"
#include "daemon/core/run_log.h"
#include "daemon/reply/conversation_memory.h"
#include "daemon/reply/service_outage.h"
#include "platform/platform.h"

namespace quelora {

// Sent when no reply could be obtained, at most once per contact and outage; never cleaned
// and never remembered.
inline constexpr const char* kFallbackReply = "在呢，刚才没注意看手机，怎么啦？";

// What reply generation uses of the daemon.
struct ReplyContext {
  const std::filesystem::path& settings_file;
  platform::Protect& protect;
  platform::Clock& clock;
  platform::Http& http;
  RunLog& log;
  ConversationHistory& history;
  ServiceOutage& outage;
};

// The cleaned reply (possibly empty); nullopt when none came: no key for a service that
// needs one, a failed request, or an outage whose pause is not over (no request then).
// Failures are logged, each kind explained in plain words once per outage, and the outage's
// start and end get a line of their own. Settings are read afresh on every call. The
// exchange is not remembered here: the caller remembers it once the reply was seen sent.
std::optional<std::string> generate_ai_reply(const ReplyContext& ctx, const std::string& sender,
                                             const std::string& message_content);
std::optional<std::string> generate_ai_reply(DaemonContext& ctx, const std::string& sender,
                                             const std::string& message_content);

}  // namespace quelora
