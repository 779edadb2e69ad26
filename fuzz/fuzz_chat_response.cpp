// The chat-completions wire form on arbitrary bytes: reading a response never fails and
// gives either text or a reason; a request body built from any text is one JSON object; any
// Retry-After value asks for a finite wait that is never negative, or for none.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "common/chat_completion.h"
#include "daemon/reply/service_outage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const quelora::ChatResponse response = quelora::parse_chat_response(bytes);
  if (!response.error.empty() && response.content) std::abort();

  const std::string body = quelora::chat_request_body(bytes, {{"user", bytes}});
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object() || parsed.size() != 4 || parsed["messages"].size() != 1) std::abort();

  const auto wait = quelora::retry_after_seconds(bytes, 1.8e9);
  if (wait && (!std::isfinite(*wait) || *wait < 0.0)) std::abort();
  return 0;
}
