/*
 * Matches both readings against the same whitelist and returns the matched entry, not the text
 * that was read.
 */
#include "daemon/cycle/target_arbitration.h"

#include "daemon/reading/name_match.h"

namespace quelora {

std::optional<std::string> arbitrate_target(const std::string& active_right_title,
                                            const std::optional<std::string>& active_green_text,
                                            const std::vector<std::string>& whitelist) {
  if (!active_right_title.empty()) {
    NameMatch by_title = is_name_matched_strict(active_right_title, whitelist);
    if (by_title.matched) return std::move(by_title.entry);
  }
  // Also reached when a non-empty title matched nothing, so the row alone can still name the
  // target.
  if (active_green_text) {
    NameMatch by_row = is_name_matched_strict(*active_green_text, whitelist);
    if (by_row.matched) return std::move(by_row.entry);
  }
  return std::nullopt;
}

}  // namespace quelora
