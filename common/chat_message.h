// One message of a chat-completions conversation.
#pragma once

#include <string>

namespace quelora {

struct ChatMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

}  // namespace quelora
