// The session's named mutexes for native tests. Every try_take stands for a process of its
// own, so a second claim of a held name is refused as a second program's would be; a name
// Windows would refuse (a backslash after the session prefix) gives no mutex.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimNamedMutexes final : public NamedMutexes {
 public:
  MutexClaim try_take(const std::string& name) override;
  bool is_held(const std::string& name) const { return held_->contains(name); }

 private:
  // Shared with the holders, which may outlive this object.
  std::shared_ptr<std::set<std::string>> held_ = std::make_shared<std::set<std::string>>();
};

}  // namespace quelora::platform::sim
