// The per-user Run key: HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
#pragma once

#include "platform/platform.h"

namespace quelora::platform::win32 {

// Keeps the user's logon commands by name; command gives nullopt when none can be read, and remove
// counts a missing entry as success.
class Win32StartupEntries final : public StartupEntries {
 public:
  std::optional<std::string> command(const std::string& name) override;
  bool set_command(const std::string& name, const std::string& command) override;
  bool remove(const std::string& name) override;
};

}  // namespace quelora::platform::win32
