// A scripted process table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimProcesses final : public Processes {
 public:
  std::vector<ProcessInfo> list() override {
    ++list_calls_;
    return table_;
  }
  std::optional<ProcessInfo> find(std::uint32_t pid) override;
  // Removes the process, which ends with exit code 1; false when no such process runs or
  // termination is refused.
  bool terminate(std::uint32_t pid) override;
  std::uint32_t own_pid() override { return own_pid_; }
  // Watches read the table and the exit codes of this object, which must outlive them.
  std::unique_ptr<WatchedProcess> watch(std::uint32_t pid) override;

  void add(ProcessInfo process) { table_.push_back(std::move(process)); }
  // The process ends on its own (a crash, a kill from elsewhere) with this exit code.
  void end(std::uint32_t pid, std::uint32_t exit_code);
  // The exit code of a process that ended; nullopt while it runs or when it never ran.
  std::optional<std::uint32_t> exit_code(std::uint32_t pid) const;
  void set_own_pid(std::uint32_t pid) { own_pid_ = pid; }
  void refuse_termination(bool refuse) { refuse_ = refuse; }
  // Every pid asked to terminate, in order, refused ones included.
  const std::vector<std::uint32_t>& terminated() const { return terminated_; }
  // How often the whole table was read.
  int list_calls() const { return list_calls_; }

 private:
  std::vector<ProcessInfo> table_;
  std::map<std::uint32_t, std::uint32_t> exit_codes_;
  std::uint32_t own_pid_ = 4242;
  bool refuse_ = false;
  int list_calls_ = 0;
  std::vector<std::uint32_t> terminated_;
};

}  // namespace quelora::platform::sim
