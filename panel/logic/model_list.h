// The models the owner's service offers, asked with the endpoint and key typed in the
// engine tab, so a model the service does not serve is easy to find out and replace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

struct ModelFetch {
  std::vector<std::string> models;  // in the service's order; empty on failure
  // The box to show, if any: a failure, or the current model missing from the list.
  std::optional<Notice> notice;
};

// GET {base}/models with the key (both trimmed; the default base when empty). `current`
// is the model the field holds.
ModelFetch fetch_models(const std::string& base, const std::string& key, const std::string& current,
                        platform::Http& http);

}  // namespace quelora::panel
