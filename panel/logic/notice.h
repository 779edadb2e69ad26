// What an owner-triggered operation reports: the modal box the window shows for it.
#pragma once

#include <string>

namespace quelora::panel {

enum class NoticeIcon { information, warning, error };

struct Notice {
  NoticeIcon icon = NoticeIcon::information;
  std::string title;
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};

}  // namespace quelora::panel
