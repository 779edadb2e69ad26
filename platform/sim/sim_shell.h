// A shell that records what it was asked to do and answers with scripted results.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quelora::platform::sim {

struct SimLaunch {
  std::string path{};
  std::string arguments{};
  std::string working_dir{};
};

class SimShell final : public Shell {
 public:
  int launch_hidden(const std::string& path, const std::string& arguments, const std::string& working_dir) override;
  bool open_document(const std::string& path) override;
  std::string desktop_folder() override { return desktop_folder_; }
  std::string create_shortcut(const ShortcutLink& shortcut) override;
  std::string shortcut_target(const std::string& file) override;

  // Scripted answers.
  void set_launch_result(int code) { launch_result_ = code; }
  void set_open_result(bool ok) { open_result_ = ok; }
  void set_desktop_folder(std::string folder) { desktop_folder_ = std::move(folder); }
  // Shortcuts fail with this description ("" lets them succeed).
  void set_shortcut_error(std::string error) { shortcut_error_ = std::move(error); }
  // What reading any shortcut back gives instead of its stored target, e.g. a garbled path.
  void set_shortcut_readback(std::optional<std::string> target) { shortcut_readback_ = std::move(target); }
  // Called on every launch, e.g. to add the started program to a SimProcesses table.
  void on_launch(std::function<void(const SimLaunch&)> hook) { on_launch_ = std::move(hook); }

  const std::vector<SimLaunch>& launches() const { return launches_; }
  const std::vector<std::string>& opened_documents() const { return opened_; }
  // Shortcut files written, by path.
  const std::map<std::string, ShortcutLink>& shortcuts() const { return shortcuts_; }

 private:
  int launch_result_ = 42;
  bool open_result_ = true;
  std::string desktop_folder_;
  std::string shortcut_error_;
  std::optional<std::string> shortcut_readback_;
  std::map<std::string, ShortcutLink> shortcuts_;
  std::function<void(const SimLaunch&)> on_launch_;
  std::vector<SimLaunch> launches_;
  std::vector<std::string> opened_;
};

}  // namespace quelora::platform::sim
