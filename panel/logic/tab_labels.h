// The notebook's tab labels, in order, shared by the window and the check that the packaged
// README names only tabs the panel has.
#pragma once

#include <array>

namespace quelora::panel {

inline constexpr std::array<const char*, 5> kTabLabels = {" ⚙️ AI 引擎设置 ", " 🎭 人设与指令 Prompt ",
                                                          " 🌓 白名单与防扰 ", " 🧪 AI 仿真测试沙盒 ",
                                                          " 🌙 免打扰与记忆 "};

}  // namespace quelora::panel
