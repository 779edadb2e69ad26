#include "daemon/delivery/owner_presence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/owner_presence_settings.h"
#include "common/session_lock_lines.h"
#include "daemon/core/daemon_settings.h"

namespace quelora {

namespace {

// The system stamps input with a coarse tick (10-16 ms on Windows), and a last-input time
// worked out from "seconds since" lands anywhere within that tick: two readings this close
// are the same input.
constexpr double kSameTickSeconds = 0.016;
// How long a key's last-input time is waited for; a key inside the tick of the one before
// does not move it at all.
constexpr double kOwnKeyStampWaitSeconds = 0.02;
constexpr double kOwnKeyStampPollSeconds = 0.001;
// Shortest pause between two looks at the last-input time while waiting.
constexpr double kMinWaitStepSeconds = 0.01;

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

bool caused_by_own_key(const OwnerPresenceState& presence, double input_time) {
  return std::any_of(presence.own_input_times.begin(), presence.own_input_times.end(),
                     [&](double own) { return std::abs(own - input_time) <= kSameTickSeconds; });
}

std::optional<double> last_input_time(DaemonContext& ctx) {
  const std::optional<double> since = ctx.os.input.seconds_since_last_input();
  if (!since) return std::nullopt;
  return ctx.os.clock.steady() - *since;
}

}  // namespace

OwnerPresenceSettings read_owner_presence_settings(DaemonContext& ctx) { return load_daemon_settings(ctx).owner_presence; }

std::optional<double> owner_idle_seconds(DaemonContext& ctx) {
  const std::optional<double> last_input = last_input_time(ctx);
  if (!last_input) return std::nullopt;
  const double now = ctx.os.clock.steady();
  OwnerPresenceState& presence = ctx.state.owner_presence;
  if (!caused_by_own_key(presence, *last_input)) {
    presence.owner_last_input = *last_input;
    return now - *last_input;
  }
  // Our keys hide whatever the owner did before them; that was seen before each key, and
  // with nothing seen the owner has been idle at least since our first key.
  return now - presence.owner_last_input.value_or(presence.own_input_times.front());
}

bool session_accepts_input(DaemonContext& ctx) {
  const bool unlocked = ctx.os.windows.input_desktop_is_default();
  bool& reported = ctx.state.owner_presence.lock_reported;
  if (unlocked == !reported) return unlocked;
  reported = !unlocked;
  ctx.log.log_state(LogState::session_lock, unlocked ? kSessionUnlockedLine : kSessionLockedLine);
  return unlocked;
}

namespace {

// Away mode: true when it is off or the owner has been idle long enough. The first look that
// finds the owner at the desk after that is logged.
bool owner_is_away(DaemonContext& ctx, const OwnerPresenceSettings& settings) {
  const double away_seconds = settings.reply_only_when_away_minutes * 60.0;
  if (away_seconds <= 0.0) return true;
  RepeatGuard& repeated = ctx.state.repeated_lines;
  // Without a readable last-input time the owner cannot be shown to be away.
  const std::optional<double> idle = owner_idle_seconds(ctx);
  if (idle && *idle >= away_seconds) {
    repeated.end("", RepeatKind::owner_present);
    return true;
  }
  repeated.say(ctx.log, "", RepeatKind::owner_present, "",
               "🙋 [主人在场] 已开启离开模式：主人离开键盘鼠标满 " + seconds_text(settings.reply_only_when_away_minutes) +
                   " 分钟后才自动回复，现在暂不回复也不切换会话");
  return false;
}

}  // namespace

bool owner_allows_replies(DaemonContext& ctx, const OwnerPresenceSettings& settings) {
  return session_accepts_input(ctx) && owner_is_away(ctx, settings);
}

OwnerGate wait_for_owner_quiet(DaemonContext& ctx, const OwnerPresenceSettings& settings, const std::string& action) {
  if (!session_accepts_input(ctx)) return OwnerGate::locked;
  if (!owner_is_away(ctx, settings)) return OwnerGate::owner_present;
  if (settings.owner_quiet_seconds <= 0.0) return OwnerGate::clear;
  platform::Clock& clock = ctx.os.clock;
  RepeatGuard& repeated = ctx.state.repeated_lines;
  const double started = clock.steady();
  bool waited_before = false;
  for (;;) {
    const std::optional<double> idle = owner_idle_seconds(ctx);
    // Unknown idle time: act as if nobody were there, as the daemon always did.
    if (!idle || *idle >= settings.owner_quiet_seconds) {
      repeated.end(action, RepeatKind::owner_waiting);
      return waited_before ? OwnerGate::clear_after_wait : OwnerGate::clear;
    }
    const double waited = clock.steady() - started;
    // An owner who works on through the waits of many cycles is said to once.
    if (waited >= settings.owner_wait_max_seconds) {
      repeated.say(ctx.log, action, RepeatKind::owner_waiting, "",
                   "⏸️ [让行主人] 主人持续使用键盘鼠标已等待 " + seconds_text(settings.owner_wait_max_seconds) +
                       " 秒，" + action + "留到之后的循环再做");
      return OwnerGate::owner_busy;
    }
    if (!waited_before) {
      waited_before = true;
      repeated.say(ctx.log, action, RepeatKind::owner_waiting, "",
                   "⏳ [等待主人空闲] 主人正在使用键盘鼠标，" + action + "等主人停手 " +
                       seconds_text(settings.owner_quiet_seconds) + " 秒后再做（最多等 " +
                       seconds_text(settings.owner_wait_max_seconds) + " 秒）");
    }
    const double until_quiet = std::max(kMinWaitStepSeconds, settings.owner_quiet_seconds - *idle);
    clock.sleep(std::min(until_quiet, settings.owner_wait_max_seconds - waited));
    if (!session_accepts_input(ctx)) return OwnerGate::locked;
  }
}

bool owner_quiet_now(DaemonContext& ctx, const OwnerPresenceSettings& settings) {
  if (!owner_allows_replies(ctx, settings)) return false;
  const std::optional<double> idle = owner_idle_seconds(ctx);
  return !idle || *idle >= settings.owner_quiet_seconds;
}

bool owner_input_since(DaemonContext& ctx, double since) {
  const std::optional<double> idle = owner_idle_seconds(ctx);
  return idle && ctx.os.clock.steady() - *idle > since;
}

OwnKeystrokes::OwnKeystrokes(DaemonContext& ctx) : ctx_(ctx) {
  // Looked at now, so that the owner's input before our keys is known afterwards.
  owner_idle_seconds(ctx_);
  // The last-input time never goes back: of our earlier keys only one that is still the
  // last input can matter.
  const std::optional<double> last_input = last_input_time(ctx_);
  std::vector<double>& own = ctx_.state.owner_presence.own_input_times;
  std::erase_if(own, [&](double t) { return !last_input || t < *last_input - kSameTickSeconds; });
}

void OwnKeystrokes::key(std::uint8_t virtual_key, bool key_up) {
  // The owner's input since our previous key is seen before this one hides it.
  owner_idle_seconds(ctx_);
  OwnerPresenceState& presence = ctx_.state.owner_presence;
  const std::optional<double> before = last_input_time(ctx_);
  ctx_.os.input.key_event(virtual_key, key_up);
  std::optional<double> stamp = last_input_time(ctx_);
  // A key inside the tick of our previous one leaves the time where it was, and that is ours
  // already. A time that stays on anyone else's input is waited for; if it never moves, the
  // key's own time stays unknown and a later move counts as the owner's.
  for (double waited = 0.0; stamp && before && std::abs(*stamp - *before) <= kSameTickSeconds &&
                            !caused_by_own_key(presence, *stamp);
       waited += kOwnKeyStampPollSeconds) {
    if (waited >= kOwnKeyStampWaitSeconds) return;
    ctx_.os.clock.sleep(kOwnKeyStampPollSeconds);
    stamp = last_input_time(ctx_);
  }
  if (stamp) presence.own_input_times.push_back(*stamp);
}

}  // namespace quelora
