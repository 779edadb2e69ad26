/*
 * Keeps commands in a map by name; while changes are refused, lookups still work and the map stays
 * as it was.
 */
#include "platform/sim/sim_startup_entries.h"

namespace quelora::platform::sim {

std::optional<std::string> SimStartupEntries::command(const std::string& name) {
  const auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool SimStartupEntries::set_command(const std::string& name, const std::string& command) {
  if (refuse_) return false;
  entries_[name] = command;
  return true;
}

bool SimStartupEntries::remove(const std::string& name) {
  // Removing an absent name succeeds even while refused, because there is nothing to change.
  if (refuse_) return !entries_.contains(name);
  entries_.erase(name);
  return true;
}

}  // namespace quelora::platform::sim
