// Turns a raw model reply into text that can be typed into the chat client.
#pragma once

#include <optional>
#include <string>

namespace quelora {

// Drops think blocks, one bracketed aside at the start and one at the end, markdown marks,
// surrounding white space and one pair of enclosing double quotes. Missing input gives "".
std::string clean_ai_reply(const std::optional<std::string>& reply);

}  // namespace quelora
