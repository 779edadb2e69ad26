// A scripted process table.
#pragma once

#include <cstdint>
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
  // Removes the process; false when no such process runs or termination is refused.
  bool terminate(std::uint32_t pid) override;
  std::uint32_t own_pid() override { return own_pid_; }

  void add(ProcessInfo process) { table_.push_back(std::move(process)); }
  void set_own_pid(std::uint32_t pid) { own_pid_ = pid; }
  void refuse_termination(bool refuse) { refuse_ = refuse; }
  // Every pid asked to terminate, in order, refused ones included.
  const std::vector<std::uint32_t>& terminated() const { return terminated_; }
  // How often the whole table was read.
  int list_calls() const { return list_calls_; }

 private:
  std::vector<ProcessInfo> table_;
  std::uint32_t own_pid_ = 4242;
  bool refuse_ = false;
  int list_calls_ = 0;
  std::vector<std::uint32_t> terminated_;
};

}  // namespace quelora::platform::sim
