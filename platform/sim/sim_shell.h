// A shell that records what it was asked to do and answers with scripted results.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quelora::platform::sim {

struct SimLaunch {
  std::string path{};
  std::string working_dir{};
};

struct SimRun {
  std::string command_line{};
  double timeout_seconds = 0.0;
};

class SimShell final : public Shell {
 public:
  int launch_hidden(const std::string& path, const std::string& working_dir) override;
  bool open_document(const std::string& path) override;
  int run_and_wait(const std::string& command_line, double timeout_seconds) override;
  std::string desktop_folder() override { return desktop_folder_; }

  // Scripted answers.
  void set_launch_result(int code) { launch_result_ = code; }
  void set_open_result(bool ok) { open_result_ = ok; }
  void set_run_result(int exit_code) { run_result_ = exit_code; }
  void set_desktop_folder(std::string folder) { desktop_folder_ = std::move(folder); }
  // Called on every launch, e.g. to add the started program to a SimProcesses table.
  void on_launch(std::function<void(const SimLaunch&)> hook) { on_launch_ = std::move(hook); }

  const std::vector<SimLaunch>& launches() const { return launches_; }
  const std::vector<std::string>& opened_documents() const { return opened_; }
  const std::vector<SimRun>& runs() const { return runs_; }

 private:
  int launch_result_ = 42;
  bool open_result_ = true;
  int run_result_ = 0;
  std::string desktop_folder_;
  std::function<void(const SimLaunch&)> on_launch_;
  std::vector<SimLaunch> launches_;
  std::vector<std::string> opened_;
  std::vector<SimRun> runs_;
};

}  // namespace quelora::platform::sim
