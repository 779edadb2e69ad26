// The settings of the daemon's conversation memory, read by the daemon and set by the panel.
#pragma once

namespace quelora {

// Whether the memory is kept in the memory file beside the settings across restarts.
inline constexpr const char* kRememberAcrossRestartsKey = "remember_across_restarts";
// How often the owner pressed "清除对话记忆" on the panel: the daemon forgets every
// conversation when the count changes.
inline constexpr const char* kMemoryClearCountKey = "memory_clear_count";

}  // namespace quelora
