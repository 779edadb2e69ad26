// Whether the daemon the panel last saw running was stopped by the owner or ended on its own
// (its exit code, read through a handle held while it ran, and its last run-log line), and
// the restart after an unexpected end when the owner asked for one. Lives on the status
// monitor's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "panel/logic/daemon_control.h"
#include "panel/logic/daemon_log_line.h"
#include "panel/logic/log_tail.h"
#include "panel/logic/restart_backoff.h"
#include "platform/platform.h"

namespace quelora::panel {

struct DaemonEnd {
  bool by_owner = false;                     // the panel's stop, or a start that replaced it
  std::optional<std::uint32_t> exit_code{};  // nullopt when the system could not tell
  std::string last_log_line{};               // the daemon's last message before the end; "" when none
};

// What the status line says about the daemon's life.
struct LivenessView {
  // How the daemon last seen running ended; nullopt while one runs or before any ran.
  std::optional<DaemonEnd> end{};
  // Seconds until the planned restart (0: it is being made).
  std::optional<double> restart_in{};
  // The number the planned restart will have within the day.
  int next_restart = 0;
  // No restart is planned because the day's restarts are used up.
  bool restarts_used_up = false;
  // The running daemon is the panel's n-th restart within the day; 0 when started otherwise.
  int running_restart = 0;
};

// One poll's findings.
struct LivenessPoll {
  BotStatus bot{};
  // The count of the owner's stops and launches so far (StartAttempt::owner_stops, owner_launches).
  unsigned owner_stops = 0;
  unsigned owner_launches = 0;
  // The owner's restart_on_exit as it is now.
  bool restart_wanted = false;
  // A fresh start-up error shows: restarting would only fail again.
  bool startup_failed = false;
  double now = 0.0;
};

class DaemonLiveness {
 public:
  // New run-log text; the last of the daemon's own lines is kept for the end's report.
  void feed_log(const LogChunk& chunk);
  void observe(const LivenessPoll& poll, platform::Processes& processes);
  // The number of the restart due at `now`, which the panel is to make; 0 when none is due.
  int due_restart(double now) const;
  // The restart with this number was launched at `now`.
  void restart_launched(int number, double now);
  LivenessView view(double now) const;

 private:
  void watch_new_daemon(const LivenessPoll& poll, platform::Processes& processes);
  void ended(const LivenessPoll& poll, std::optional<std::uint32_t> exit_code, bool by_owner, double ran_seconds);

  LogLineSplitter lines_;
  std::string last_line_;
  std::unique_ptr<platform::WatchedProcess> watch_;
  std::uint32_t watched_pid_ = 0;  // 0: no daemon seen since the last end
  double watched_since_ = 0.0;
  unsigned stops_at_watch_ = 0;
  unsigned owner_stops_seen_ = 0;
  unsigned owner_launches_seen_ = 0;
  // When the owner's last launch was first noticed, while no daemon has been seen since.
  std::optional<double> owner_launch_unseen_since_;
  std::optional<DaemonEnd> end_;
  RestartBackoff backoff_;
  std::optional<double> restart_at_;
  bool restarts_used_up_ = false;
  // A restart was launched and no daemon has been seen since.
  int launched_restart_ = 0;
  int running_restart_ = 0;
};

}  // namespace quelora::panel
