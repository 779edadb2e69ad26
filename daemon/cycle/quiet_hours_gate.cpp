/*
 * Compares the quiet window at the current local minute with the one kept from the previous call,
 * and logs only when quiet time begins or ends.
 */
#include "daemon/cycle/quiet_hours_gate.h"

#include <string>

namespace quelora {

bool inside_quiet_hours(DaemonContext& ctx, const DaemonSettings& settings) {
  const auto window = quiet_window_at(settings.quiet_hours, local_minute_of_day(ctx.os.clock.now()));
  DaemonState& state = ctx.state;
  if (window && !state.quiet_window) {
    ctx.log.log("🌙 [免打扰时段] " + format_quiet_window(*window) + " 内不截图、不读取、不回复");
  } else if (!window && state.quiet_window) {
    ctx.log.log("☀️ [免打扰时段] " + format_quiet_window(*state.quiet_window) + " 已结束，恢复自动回复");
    state.first_looks_done.clear();
  }
  // Stored last, because the end message above still prints the old window.
  state.quiet_window = window;
  return window.has_value();
}

}  // namespace quelora
