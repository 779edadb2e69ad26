/*
 * Keeps held names in a shared set: try_take inserts a name and hands out a holder that erases it
 * on destruction.
 */
#include "platform/sim/sim_named_mutexes.h"

#include <string_view>

namespace quelora::platform::sim {
namespace {

class SimHeldMutex final : public HeldMutex {
 public:
  SimHeldMutex(std::shared_ptr<std::set<std::string>> held, std::string name)
      : held_(std::move(held)), name_(std::move(name)) {}
  ~SimHeldMutex() override { held_->erase(name_); }
  // A copy would erase the name a second time, perhaps after another claim had taken it.
  SimHeldMutex(const SimHeldMutex&) = delete;
  SimHeldMutex& operator=(const SimHeldMutex&) = delete;

 private:
  std::shared_ptr<std::set<std::string>> held_;
  std::string name_;
};

bool valid_name(std::string_view name) {
  for (const std::string_view prefix : {"Local\\", "Global\\"}) {
    // At most one prefix is cut, so Local\Global\x still contains a backslash and is refused.
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  return !name.empty() && name.find('\\') == std::string_view::npos;
}

}  // namespace

MutexClaim SimNamedMutexes::try_take(const std::string& name) {
  if (!valid_name(name)) return {MutexClaim::Outcome::unavailable, nullptr};
  if (!held_->insert(name).second) return {MutexClaim::Outcome::held_elsewhere, nullptr};
  return {MutexClaim::Outcome::taken, std::make_unique<SimHeldMutex>(held_, name)};
}

}  // namespace quelora::platform::sim
