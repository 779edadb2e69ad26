#include "panel/logic/daemon_liveness.h"

#include <algorithm>

#include "common/one_line_text.h"
#include "common/unicode_text.h"

namespace quelora::panel {
namespace {

// How long a daemon the owner launched may take to show in the process list.
constexpr double kLaunchShowsWithinSeconds = 3.0;

// Characters of the last log line that the status line shows.
constexpr std::size_t kLastLineCharacters = 60;

std::string shortened(std::string_view message) {
  std::u32string text = decode_utf8(one_line_text(message));
  if (text.size() <= kLastLineCharacters) return encode_utf8(text);
  text.resize(kLastLineCharacters);
  return encode_utf8(text) + "…";
}

}  // namespace

void DaemonLiveness::feed_log(const LogChunk& chunk) {
  if (chunk.restarted) lines_.reset();
  lines_.feed(chunk.text, [this](std::string_view line) {
    if (const auto message = daemon_message(line)) last_line_ = shortened(*message);
  });
}

void DaemonLiveness::observe(const LivenessPoll& poll, platform::Processes& processes) {
  if (poll.owner_stops != owner_stops_seen_) {
    // The owner stopped or started the daemon: what was said and planned for the last one is
    // void (the end of a daemon the owner stopped is found below).
    owner_stops_seen_ = poll.owner_stops;
    end_.reset();
    backoff_.start_over();
    restart_at_.reset();
    restarts_used_up_ = false;
    launched_restart_ = 0;
    owner_launch_unseen_since_.reset();
  }
  if (poll.owner_launches != owner_launches_seen_) {
    owner_launches_seen_ = poll.owner_launches;
    owner_launch_unseen_since_ = poll.now;
  }
  if (!poll.restart_wanted || poll.startup_failed) {
    restart_at_.reset();
    restarts_used_up_ = false;
  }
  if (poll.bot.running) {
    if (poll.bot.pid != watched_pid_) watch_new_daemon(poll, processes);
    // Opened again while it fails (a process that was closed to us a moment ago).
    if (!watch_) watch_ = processes.watch(watched_pid_);
    return;
  }
  if (watched_pid_ != 0) {
    std::optional<std::uint32_t> code;
    if (watch_) {
      code = watch_->exit_code();
      if (!code) return;  // still there, only not recognised in this poll
    }
    ended(poll, code, poll.owner_stops != stops_at_watch_, poll.now - watched_since_);
    return;
  }
  // A daemon launched by a restart or by the owner that never showed running ended unexpectedly
  // before the first look. The owner's gets a moment more: a process just created may not show
  // its command line yet.
  const bool owner_launch_lost =
      owner_launch_unseen_since_ && poll.now - *owner_launch_unseen_since_ >= kLaunchShowsWithinSeconds;
  if (launched_restart_ != 0 || owner_launch_lost) ended(poll, std::nullopt, false, 0.0);
}

void DaemonLiveness::watch_new_daemon(const LivenessPoll& poll, platform::Processes& processes) {
  watch_ = processes.watch(poll.bot.pid);
  watched_pid_ = poll.bot.pid;
  watched_since_ = poll.now;
  stops_at_watch_ = poll.owner_stops;
  end_.reset();
  restart_at_.reset();
  restarts_used_up_ = false;
  running_restart_ = launched_restart_;
  launched_restart_ = 0;
  owner_launch_unseen_since_.reset();
}

void DaemonLiveness::ended(const LivenessPoll& poll, std::optional<std::uint32_t> exit_code, bool by_owner,
                           double ran_seconds) {
  end_ = DaemonEnd{by_owner, exit_code, last_line_};
  watch_.reset();
  watched_pid_ = 0;
  running_restart_ = 0;
  launched_restart_ = 0;
  owner_launch_unseen_since_.reset();
  if (by_owner || !poll.restart_wanted || poll.startup_failed) return;
  restart_at_ = backoff_.plan(poll.now, ran_seconds);
  restarts_used_up_ = !restart_at_;
}

int DaemonLiveness::due_restart(double now) const {
  if (!restart_at_ || now < *restart_at_) return 0;
  return backoff_.restarts_within_day(now) + 1;
}

void DaemonLiveness::restart_launched(int number, double now) {
  backoff_.record_restart(now);
  restart_at_.reset();
  launched_restart_ = number;
}

LivenessView DaemonLiveness::view(double now) const {
  LivenessView view;
  view.end = end_;
  view.running_restart = running_restart_;
  view.restarts_used_up = restarts_used_up_;
  if (restart_at_) {
    view.restart_in = std::max(0.0, *restart_at_ - now);
    view.next_restart = backoff_.restarts_within_day(now) + 1;
  }
  if (launched_restart_ != 0) {
    view.restart_in = 0.0;
    view.next_restart = launched_restart_;
  }
  return view;
}

}  // namespace quelora::panel
