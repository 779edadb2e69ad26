// The reply sandbox: one test message sent with the saved persona prompt, and the text
// that the output area shows for each outcome.
#pragma once

#include <string>
#include <string_view>

#include "common/settings.h"
#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

inline constexpr const char* kSandboxProgressText = "🤖 正在调用大模型生成回复...\n";

// The warning shown instead of a run when the message is blank.
Notice empty_message_notice();

// The message as sent: trimmed; empty means "do not run".
std::string sandbox_message(std::string_view entry_text);

// Elapsed seconds rounded to two decimals, shortest form with at least one decimal.
std::string format_elapsed(double seconds);

// Sends the message with the settings' endpoint, key, model and prompt (no memory) and
// returns the output area's text: the reply with its time, or what went wrong.
std::string run_sandbox_request(const Settings& settings, const std::string& message, platform::Http& http,
                                platform::Clock& clock);

}  // namespace quelora::panel
