// Turns a raw model reply into text that can be typed into the chat client.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quelora {

// The most a reply may hold, in code points: a chat answer, never a page that floods the
// conversation, the clipboard and the run log.
inline constexpr std::size_t kMaxReplyCodePoints = 300;

// Drops think blocks, one bracketed aside at the start and one at the end, markdown marks,
// surrounding white space and one pair of enclosing double quotes. The model's text is not
// trusted: the result is valid UTF-8 on one line, without control characters, bidi controls
// or undecodable bytes, at most kMaxReplyCodePoints long (cut between grapheme clusters).
// Missing input gives "".
std::string clean_ai_reply(const std::optional<std::string>& reply);

}  // namespace quelora
