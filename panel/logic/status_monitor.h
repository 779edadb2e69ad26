// The background poll: is the chat client there, does the daemon run, what did the run
// log gain. Each result goes to the GUI thread as a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "clientwin/window_locator.h"
#include "panel/logic/client_state_watch.h"
#include "common/paths.h"
#include "panel/logic/daemon_control.h"
#include "panel/logic/daemon_liveness.h"
#include "panel/logic/log_tail.h"
#include "panel/logic/send_notice_watch.h"
#include "panel/logic/service_note.h"
#include "panel/logic/session_lock_watch.h"
#include "platform/platform.h"

namespace quelora::panel {

inline constexpr double kMonitorPeriodSeconds = 1.5;

struct StatusLine {
  std::string text;
  std::uint32_t color = 0;  // 0xRRGGBB
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// nullopt: the search or the check failed. A daemon that is not running but wrote a
// start-up error since the panel's last start shows that error instead of "未启动"; a
// running one whose service fails adds the failure's plain words.
// `state`: what the running daemon reported of the client (an obstacle to reading or
// operating it, the send key).
StatusLine client_status_line(const std::optional<ClientWindow>& client, const ClientStateWatch& state = {});
// `session_locked`: the running daemon has reported that the session is locked.
// `send_notice`: a current notice about the sends (a reply that may have gone astray, a
// contact the owner took over).
// `liveness`: how the last daemon ended (stopped by the owner or unexpectedly), the restart
// planned, and whether the running one is such a restart.
StatusLine bot_status_line(const std::optional<BotStatus>& bot, const std::optional<std::string>& startup_error = {},
                           const std::string& service_advice = "", bool session_locked = false,
                           const std::string& send_notice = "", const LivenessView& liveness = {});

struct PollResult {
  StatusLine wx;
  StatusLine bot;
  LogChunk logs;
  // The daemon's start-up error since the last start, while it is not running.
  std::optional<std::string> startup_error;
};

struct MonitorContext {
  // Finds the client's window (binding the thread to the desktop, as the locator does).
  std::function<ClientWindow()> find_client;
  platform::Processes& processes;
  platform::Clock& clock;
  SharedFiles files;
  LogTail& tail;
  const StartAttempt& attempt;
  std::atomic<bool>& is_monitoring;
  // The monitor thread's own reading of the service's state from the log.
  ServiceNote service_note{};
  SessionLockWatch lock_watch{};
  ClientStateWatch client_state{};
  SendNoticeWatch send_notices{};
  // Restarting a daemon that ended unexpectedly: the owner's restart_on_exit as it is now, and
  // the launch of the restart with its number. Without both the panel never restarts it.
  std::function<bool()> restart_wanted{};
  std::function<void(int restart_number)> launch_restart{};
  DaemonLiveness liveness{};
};

PollResult poll_status(MonitorContext& context);

// Polls at once and then every 1.5 s while is_monitoring holds; `deliver` hands each
// result on without waiting for it to be applied.
void monitor_loop(MonitorContext& context, const std::function<void(PollResult)>& deliver);

}  // namespace quelora::panel
