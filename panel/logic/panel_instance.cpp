/*
 * Claims a folder for one panel through a mutex named after that folder, and words the notice for
 * a panel that finds it taken.
 */
#include "panel/logic/panel_instance.h"

#include "common/single_instance.h"

namespace quelora::panel {

platform::MutexClaim claim_panel_folder(platform::NamedMutexes& mutexes, const std::filesystem::path& folder) {
  return mutexes.try_take(single_instance_mutex_name(kPanelInstance, folder));
}

Notice panel_already_open_notice() {
  return {NoticeIcon::information, "控制中心已打开",
          "这个文件夹的 Quelora 控制中心已经打开了，同一个文件夹只能打开一个。点“确定”后切换到已打开的窗口。"};
}

}  // namespace quelora::panel
