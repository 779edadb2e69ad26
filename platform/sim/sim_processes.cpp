#include "platform/sim/sim_processes.h"

#include <algorithm>

namespace quelora::platform::sim {

std::optional<ProcessInfo> SimProcesses::find(std::uint32_t pid) {
  const auto it = std::find_if(table_.begin(), table_.end(), [pid](const ProcessInfo& p) { return p.pid == pid; });
  if (it == table_.end()) return std::nullopt;
  return *it;
}

bool SimProcesses::terminate(std::uint32_t pid) {
  terminated_.push_back(pid);
  if (refuse_) return false;
  const auto it = std::find_if(table_.begin(), table_.end(), [pid](const ProcessInfo& p) { return p.pid == pid; });
  if (it == table_.end()) return false;
  table_.erase(it);
  return true;
}

}  // namespace quelora::platform::sim
