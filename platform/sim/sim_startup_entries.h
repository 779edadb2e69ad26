// The logon list as an in-memory map, which can be made to refuse writes.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimStartupEntries final : public StartupEntries {
 public:
  std::optional<std::string> command(const std::string& name) override;
  bool set_command(const std::string& name, const std::string& command) override;
  bool remove(const std::string& name) override;

  // Writes and removals fail while refused, as for a key policy forbids changing.
  void refuse_changes(bool refuse) { refuse_ = refuse; }
  const std::map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string> entries_;
  bool refuse_ = false;
};

}  // namespace quelora::platform::sim
