#include "platform/sim/sim_shell.h"

namespace quelora::platform::sim {

int SimShell::launch_hidden(const std::string& path, const std::string& working_dir) {
  launches_.push_back({path, working_dir});
  if (on_launch_) on_launch_(launches_.back());
  return launch_result_;
}

bool SimShell::open_document(const std::string& path) {
  opened_.push_back(path);
  return open_result_;
}

int SimShell::run_and_wait(const std::string& command_line, double timeout_seconds) {
  runs_.push_back({command_line, timeout_seconds});
  return run_result_;
}

}  // namespace quelora::platform::sim
