/*
 * Records launches and opened documents and answers with preset results, while shortcuts go into a
 * map by file path for later target lookups.
 */
#include "platform/sim/sim_shell.h"

namespace quelora::platform::sim {

int SimShell::launch_hidden(const std::string& path, const std::string& arguments, const std::string& working_dir) {
  launches_.push_back({path, arguments, working_dir});
  // The launch is recorded first, so the hook already finds it in launches().
  if (on_launch_) on_launch_(launches_.back());
  return launch_result_;
}

bool SimShell::open_document(const std::string& path) {
  opened_.push_back(path);
  return open_result_;
}

std::string SimShell::create_shortcut(const ShortcutLink& shortcut) {
  if (!shortcut_error_.empty()) return shortcut_error_;
  shortcuts_[shortcut.file] = shortcut;
  return "";
}

std::string SimShell::shortcut_target(const std::string& file) {
  const auto it = shortcuts_.find(file);
  if (it == shortcuts_.end()) return "";
  // The scripted readback replaces the target of a known shortcut only; an unknown file has
  // already returned "".
  return shortcut_readback_.value_or(it->second.target);
}

}  // namespace quelora::platform::sim
