// One panel per folder: a second panel started there tells the owner that one is open and
// leaves, so two panels never save over each other's settings or clear each other's log.
#pragma once

#include <filesystem>

#include "panel/logic/notice.h"
#include "platform/platform.h"

namespace quelora::panel {

// Takes the folder's panel mutex, held while the returned holder lives.
platform::MutexClaim claim_panel_folder(platform::NamedMutexes& mutexes, const std::filesystem::path& folder);

// What the second panel shows before it brings the first to the front and exits.
Notice panel_already_open_notice();

}  // namespace quelora::panel
