#include "daemon/reading/name_match.h"

#include <algorithm>

#include "common/unicode_text.h"

namespace quelora {
namespace {

// ASCII punctuation that OCR invents or drops around names; dropped before comparing.
constexpr std::u32string_view kIgnoredPunctuation = U"^_~-.,'\"`*#@!:;|/\\";

std::u32string normalized(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : to_lower_full(trim_white_space(text))) {
    if (is_white_space(c) || kIgnoredPunctuation.find(c) != std::u32string_view::npos) continue;
    // Letters and digits OCR confuses are read the same way.
    if (c == U'0') c = U'o';
    if (c == U'1' || c == U'i') c = U'l';
    out.push_back(c);
  }
  return out;
}

// Position just past a run of decimal digits starting at `from` (== from when there is none).
std::size_t skip_digits(std::u32string_view text, std::size_t from) {
  while (from < text.size() && is_decimal_digit(text[from])) ++from;
  return from;
}

// "(5)" at the very end: the member count of a group chat. OCR reads the brackets in either
// width, so "（5）" counts as well.
bool ends_with_parenthesised_count(std::u32string_view name) {
  if (name.size() < 3 || (name.back() != U')' && name.back() != U'）')) return false;
  std::size_t open = name.size() - 1;
  while (open > 0 && is_decimal_digit(name[open - 1])) --open;
  return open < name.size() - 1 && open > 0 && (name[open - 1] == U'(' || name[open - 1] == U'（');
}

// "[3条]" anywhere: an unread count the client appends to a row.
bool has_bracketed_message_count(std::u32string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != U'[') continue;
    const std::size_t end = skip_digits(name, i + 1);
    if (end > i + 1 && end + 1 < name.size() && name[end] == U'条' && name[end + 1] == U']') return true;
  }
  return false;
}

// "群" (group) standing as a word of its own; "工作群" and "群聊" are ordinary names.
bool has_standalone_group_word(std::u32string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != U'群') continue;
    const bool joined_before = i > 0 && is_word_character(name[i - 1]);
    const bool joined_after = i + 1 < name.size() && is_word_character(name[i + 1]);
    if (!joined_before && !joined_after) return true;
  }
  return false;
}

// Group chats and promotional accounts are never answered, whatever the whitelist says.
bool is_rejected_name(std::u32string_view name) {
  return ends_with_parenthesised_count(name) || has_bracketed_message_count(name) || has_standalone_group_word(name) ||
         name.find(U"VIP") != std::u32string_view::npos || name.find(U"社区") != std::u32string_view::npos ||
         name.find(U"福利") != std::u32string_view::npos;
}

// Exact, prefix, name-contains-entry (bounded extra) or entry-contains-name (bounded extra).
bool names_agree(const std::u32string& n, const std::u32string& w) {
  if (n == w || n.starts_with(w)) return true;
  if (n.find(w) != std::u32string::npos && n.size() <= w.size() + 20) return true;
  return w.find(n) != std::u32string::npos && w.size() <= n.size() + 3;
}

}  // namespace

std::string normalize_for_match(std::string_view text) {
  if (text.empty()) return {};
  return encode_utf8(normalized(decode_utf8(text)));
}

bool ends_with_member_count(std::string_view name) {
  const std::u32string decoded = decode_utf8(name);
  return ends_with_parenthesised_count(trim_white_space(decoded));
}

NameMatch is_name_matched_strict(std::string_view contact_name, const std::vector<std::string>& whitelist) {
  const std::u32string decoded = decode_utf8(contact_name);
  const std::u32string_view name = trim_white_space(decoded);
  if (name.size() < 2 || is_rejected_name(name)) return {};
  const std::u32string n = normalized(name);
  for (const std::string& raw_entry : whitelist) {
    const std::string_view entry = trim_white_space(raw_entry);
    if (entry.empty()) continue;
    if (names_agree(n, normalized(decode_utf8(entry)))) return {true, std::string(entry)};
  }
  return {};
}

}  // namespace quelora
