/*
 * Saves a raised clear count first and removes the memory file only after that save succeeded, so
 * a failed save leaves both the caller's settings and the memory file alone.
 */
#include "panel/logic/memory_clear.h"

#include <cstdint>
#include <system_error>

#include "common/memory_settings.h"

namespace quelora::panel {

Notice clear_conversation_memory(Settings& settings, const SharedFiles& files, platform::Protect& protect) {
  const auto count = settings.find(kMemoryClearCountKey);
  // A count that is missing, not an integer or negative is taken as 0, so the saved value is then
  // 1.
  const std::int64_t before = count != settings.end() && count->is_number_integer() && count->get<std::int64_t>() >= 0
                                  ? count->get<std::int64_t>()
                                  : 0;
  Settings changed = settings;
  changed[kMemoryClearCountKey] = before + 1;
  const std::string error = save_panel_config(files.settings, changed, protect);
  if (!error.empty()) return {NoticeIcon::error, "清除失败", "保存配置文件失败，对话记忆没有清除: " + error};
  settings = std::move(changed);
  std::error_code ignored;
  std::filesystem::remove(files.memory, ignored);
  return {NoticeIcon::information, "已清除",
          "✅ 已清除对话记忆。正在运行的 AI 守护进程会在下一轮忘掉所有好友的对话记录。"};
}

}  // namespace quelora::panel
