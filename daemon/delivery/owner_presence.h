// Never interrupting the owner: before the daemon clicks or types, the owner must have left
// keyboard and mouse alone for a moment, the session must be unlocked, and in away mode the
// owner must have been away for a while. The system's last-input time tells all of it; the
// daemon's own keystrokes move that time too, so they are noted and discounted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/owner_presence_settings.h"
#include "daemon/core/daemon_context.h"

namespace quelora {

// The three settings from the settings file as it is now (bad values logged once).
OwnerPresenceSettings read_owner_presence_settings(DaemonContext& ctx);

// Seconds since the owner last touched keyboard or mouse, the daemon's own keystrokes not
// counted; nullopt when the system cannot tell.
std::optional<double> owner_idle_seconds(DaemonContext& ctx);

// False while the session is locked or a secure desktop has the input. A lock is logged
// once when first seen, and so is the unlock after it.
bool session_accepts_input(DaemonContext& ctx);

// Whether the daemon may reply at all now: the session is unlocked and, in away mode, the
// owner has been idle long enough. A stretch of the owner's presence is logged once.
bool owner_allows_replies(DaemonContext& ctx, const OwnerPresenceSettings& settings);

enum class OwnerGate {
  clear,             // act now
  clear_after_wait,  // act now; what was read before the wait may be out of date
  locked,            // the session is locked
  owner_present,     // away mode, and the owner is at the desk
  owner_busy,        // the owner kept working for the whole wait
};
inline bool may_act(OwnerGate gate) { return gate == OwnerGate::clear || gate == OwnerGate::clear_after_wait; }

// Before a click or keystroke that reaches the client: waits until the owner has been idle
// for owner_quiet_seconds, at most owner_wait_max_seconds. `action` names what waits in the
// log ("回复【张三】"); one line when it starts waiting, one when it gives up.
OwnerGate wait_for_owner_quiet(DaemonContext& ctx, const OwnerPresenceSettings& settings, const std::string& action);

// The same conditions without waiting: unlocked, away enough, and idle for the quiet time.
bool owner_quiet_now(DaemonContext& ctx, const OwnerPresenceSettings& settings);

// True when the owner touched keyboard or mouse after the monotonic time `since`.
bool owner_input_since(DaemonContext& ctx, double since);

// The daemon's own keystrokes, each with the last-input time it caused: after every key the
// time is read until it moves, and that exact time is ours; any other is the owner's. The
// owner stays unseen only for input inside the same system tick as one of our keys (about
// 16 ms on Windows), or between a key and that read.
class OwnKeystrokes {
 public:
  explicit OwnKeystrokes(DaemonContext& ctx);
  OwnKeystrokes(const OwnKeystrokes&) = delete;
  OwnKeystrokes& operator=(const OwnKeystrokes&) = delete;

  void key(std::uint8_t virtual_key, bool key_up);

 private:
  DaemonContext& ctx_;
};

}  // namespace quelora
