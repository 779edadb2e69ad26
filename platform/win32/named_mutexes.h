// Named mutexes of the session: CreateMutexW, then a wait of zero to take it.
#pragma once

#include "platform/platform.h"

namespace quelora::platform::win32 {

class Win32NamedMutexes final : public NamedMutexes {
 public:
  MutexClaim try_take(const std::string& name) override;
};

}  // namespace quelora::platform::win32
