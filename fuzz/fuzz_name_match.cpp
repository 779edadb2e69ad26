// is_name_matched_strict on arbitrary bytes: the first line is the name, the others the
// whitelist. A match always names one of the entries, trimmed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/unicode_text.h"
#include "daemon/reading/name_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n')
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  const std::string name = parts.front();
  const std::vector<std::string> whitelist(parts.begin() + 1, parts.end());
  const quelora::NameMatch result = quelora::is_name_matched_strict(name, whitelist);
  if (!result.matched) {
    if (!result.entry.empty()) std::abort();
    return 0;
  }
  if (result.entry.empty() || quelora::code_point_count(quelora::trim_white_space(name)) < 2) std::abort();
  bool found = false;
  for (const std::string& entry : whitelist) found = found || quelora::trim_white_space(entry) == result.entry;
  if (!found) std::abort();
  // The pre-send check matches against the entry alone and must agree.
  if (!quelora::is_name_matched_strict(name, {result.entry}).matched) std::abort();
  return 0;
}
