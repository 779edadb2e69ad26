#include "daemon/reply/clean_reply.h"

#include <algorithm>
#include <string_view>

#include "common/one_line_text.h"
#include "common/unicode_text.h"

namespace quelora {
namespace {

constexpr std::string_view kThinkOpen = "<think>";
constexpr std::string_view kThinkClose = "</think>";
constexpr char32_t kReplacement = 0xFFFD;

bool is_open_bracket(char32_t c) { return c == U'（' || c == U'('; }
bool is_close_bracket(char32_t c) { return c == U'）' || c == U')'; }

// Every "<think>" up to the nearest following "</think>"; an unclosed one stays.
std::string remove_think_blocks(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto open = text.find(kThinkOpen, pos);
    const auto close = open == std::string_view::npos ? open : text.find(kThinkClose, open + kThinkOpen.size());
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    pos = close + kThinkClose.size();
  }
  out.append(text.substr(pos));
  return out;
}

// An aside at the very first character, with the white space after it.
void remove_leading_aside(std::u32string& text) {
  if (text.empty() || !is_open_bracket(text.front())) return;
  const auto close = std::find_if(text.begin() + 1, text.end(), is_close_bracket);
  if (close == text.end()) return;
  const auto rest = std::find_if_not(close + 1, text.end(), is_white_space);
  text.erase(text.begin(), rest);
}

// An aside whose closing bracket ends the text, or stands just before one final line feed
// (which stays); the white space before the aside goes with it.
void remove_trailing_aside(std::u32string& text) {
  std::size_t end = text.size();
  if (end > 0 && text[end - 1] == U'\n') --end;
  if (end == 0 || !is_close_bracket(text[end - 1])) return;
  const std::size_t close = end - 1;
  std::size_t after_previous_close = close;
  while (after_previous_close > 0 && !is_close_bracket(text[after_previous_close - 1])) --after_previous_close;
  const auto open = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(after_previous_close),
                                 text.begin() + static_cast<std::ptrdiff_t>(close), is_open_bracket);
  if (open == text.begin() + static_cast<std::ptrdiff_t>(close)) return;
  auto start = open;
  while (start != text.begin() && is_white_space(*(start - 1))) --start;
  text.erase(start, text.begin() + static_cast<std::ptrdiff_t>(end));
}

void remove_markdown_marks(std::u32string& text) {
  std::erase_if(text, [](char32_t c) { return c == U'*' || c == U'_' || c == U'#' || c == U'`'; });
}

// One pair of enclosing double quotes, straight or curly; a lone straight quote is a pair.
void remove_enclosing_quotes(std::u32string& text) {
  if (text.empty()) return;
  const bool opens = text.front() == U'"' || text.front() == U'“';
  const bool closes = text.back() == U'"' || text.back() == U'”';
  if (!opens || !closes) return;
  text = text.size() < 2 ? std::u32string()
                         : std::u32string(trim_white_space(std::u32string_view(text).substr(1, text.size() - 2)));
}

// The reply goes into someone's chat and into the run log, which the panel reads line by
// line: no line break may split it, no control or bidi character garble or reorder it, and
// no undecodable byte show up as a replacement mark.
void keep_one_typable_line(std::u32string& text) {
  text = one_line_text(text);
  std::erase(text, kReplacement);
}

void limit_length(std::u32string& text) {
  text.resize(grapheme_prefix_length(text, kMaxReplyCodePoints));
  text = std::u32string(trim_white_space(std::u32string_view(text)));
}

}  // namespace

std::string clean_ai_reply(const std::optional<std::string>& reply) {
  if (!reply || reply->empty()) return "";
  std::u32string text = decode_utf8(remove_think_blocks(*reply));
  remove_leading_aside(text);
  remove_trailing_aside(text);
  remove_markdown_marks(text);
  keep_one_typable_line(text);
  text = std::u32string(trim_white_space(std::u32string_view(text)));
  remove_enclosing_quotes(text);
  limit_length(text);
  return encode_utf8(text);
}

}  // namespace quelora
