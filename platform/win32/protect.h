// Per-user protection of secrets with the data-protection API.
#pragma once

#include "platform/platform.h"

namespace quelora::platform::win32 {

class Win32Protect final : public Protect {
 public:
  std::optional<std::string> protect(const std::string& plain) override;
  std::optional<std::string> unprotect(const std::string& blob) override;
};

}  // namespace quelora::platform::win32
