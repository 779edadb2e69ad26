// The run-log lines the daemon writes when the Windows session locks and unlocks. The panel
// reads the run log anyway, so these lines are how its status learns that replies wait for
// an unlocked session.
#pragma once

namespace quelora {

inline constexpr const char* kSessionLockedLine =
    "🔒 [会话已锁定] 锁屏或安全桌面期间无法点击与键入，自动回复暂停，解锁后继续";
inline constexpr const char* kSessionUnlockedLine = "🔓 [会话已解锁] 自动回复恢复";

}  // namespace quelora
