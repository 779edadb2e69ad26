// Whose conversation is open: the title wins, the highlighted session row stands in.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelora {

// The whitelist entry matched by the title, else by the highlighted row's text, else none.
std::optional<std::string> arbitrate_target(const std::string& active_right_title,
                                            const std::optional<std::string>& active_green_text,
                                            const std::vector<std::string>& whitelist);

}  // namespace quelora
