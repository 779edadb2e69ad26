// Deciding whether a name read from the screen belongs to a whitelist entry, and which one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelora {

// The verdict and the whitelist entry that matched (trimmed, not normalised; empty when
// nothing matched). Binds like a pair: auto [matched, entry] = is_name_matched_strict(...).
struct NameMatch {
  bool matched = false;
  std::string entry;
  friend bool operator==(const NameMatch&, const NameMatch&) = default;
};

// The comparison form of a name: lower-cased, white space removed, 0/1/i read as o/l/l and
// the ASCII punctuation OCR invents or drops deleted.
std::string normalize_for_match(std::string_view text);

// True when the name ends in a group chat's member count, as 「家人群(8)」 or 「(8)」.
bool ends_with_member_count(std::string_view name);

// The first whitelist entry (in list order) that the name matches, after rejecting group
// chats and promotional accounts outright.
NameMatch is_name_matched_strict(std::string_view contact_name, const std::vector<std::string>& whitelist);

}  // namespace quelora
