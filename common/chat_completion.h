// The chat-completions wire form, shared by the daemon's replies and the panel's sandbox:
// the POST they send and the reading of the service's answer; and the service's model list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/chat_message.h"
#include "platform/platform.h"

namespace quelora {

// Sent with every request; a temperature stored in the settings is not read.
inline constexpr double kChatTemperature = 0.7;
// The answer's length in tokens, sent with every request: room for a full reply (the daemon
// keeps at most 300 characters, and a Chinese character costs one to three tokens) and a
// short think block, but a bound on what a runaway answer costs in time and money.
inline constexpr int kChatMaxTokens = 1024;

// JSON object with `model`, `messages` (each `role`, `content`), `temperature` and
// `max_tokens`, in that order.
std::string chat_request_body(const std::string& model, const std::vector<ChatMessage>& messages);

// POST to `url` with "Authorization: Bearer {key}" (none with an empty key) and a JSON
// content type; time-outs at their defaults.
platform::HttpRequest chat_request(const std::string& url, const std::string& key, const std::string& model,
                                   const std::vector<ChatMessage>& messages);

// What a status-200 body says: the `content` of the first choice's `message`, or why it
// could not be read. A JSON null content is a readable answer without text (nullopt).
struct ChatResponse {
  std::optional<std::string> content;
  std::string error;  // empty when the body was read
};
ChatResponse parse_chat_response(const std::string& body);

// GET {base}/models with the same key (none when empty) and deadlines as a chat request. The
// base is the settings' service base; trailing "/" and a trailing "/chat/completions" are dropped.
platform::HttpRequest models_request(const std::string& base, const std::string& key);

// The `id` of every entry of `data` in a status-200 models answer, in the service's order.
struct ModelList {
  std::vector<std::string> ids;
  std::string error;  // empty when the body was read
};
ModelList parse_models_response(const std::string& body);

}  // namespace quelora
