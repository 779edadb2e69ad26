// "清除对话记忆": the owner has the daemon forget every conversation. The panel counts the
// clear in the settings, which the daemon reads every cycle, and removes the memory file, so
// a daemon started later finds nothing to load either.
#pragma once

#include "common/paths.h"
#include "common/settings.h"
#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

// Counts one more clear in `settings` and saves them, then removes the memory file; the box
// to show either way. The settings are left as they were when the save failed.
Notice clear_conversation_memory(Settings& settings, const SharedFiles& files, platform::Protect& protect);

}  // namespace quelora::panel
