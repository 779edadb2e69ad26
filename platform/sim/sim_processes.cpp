/*
 * Keeps running processes in a table and the codes of ended ones in a map by pid. end() takes a
 * pid from the first to the second, and a watch holds no state but asks exit_code() each time.
 */
#include "platform/sim/sim_processes.h"

#include <algorithm>

namespace quelora::platform::sim {
namespace {

class SimWatchedProcess final : public WatchedProcess {
 public:
  SimWatchedProcess(const SimProcesses& processes, std::uint32_t pid) : processes_(processes), pid_(pid) {}
  std::optional<std::uint32_t> exit_code() override { return processes_.exit_code(pid_); }

 private:
  const SimProcesses& processes_;
  std::uint32_t pid_;
};

}  // namespace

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
  end(pid, 1);
  return true;
}

std::unique_ptr<WatchedProcess> SimProcesses::watch(std::uint32_t pid) {
  // A process that has already ended cannot be watched, even if its exit code is known.
  if (!find(pid)) return nullptr;
  exit_codes_.erase(pid);  // an ID used again belongs to the new process
  return std::make_unique<SimWatchedProcess>(*this, pid);
}

void SimProcesses::end(std::uint32_t pid, std::uint32_t exit_code) {
  std::erase_if(table_, [pid](const ProcessInfo& p) { return p.pid == pid; });
  // Stored even for a pid that was not in the table; a second end() replaces the code.
  exit_codes_[pid] = exit_code;
}

std::optional<std::uint32_t> SimProcesses::exit_code(std::uint32_t pid) const {
  const auto it = exit_codes_.find(pid);
  // The table wins over a stored code: a pid added again counts as running until it ends.
  if (it == exit_codes_.end() || std::any_of(table_.begin(), table_.end(), [pid](const ProcessInfo& p) {
        return p.pid == pid;
      })) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace quelora::platform::sim
