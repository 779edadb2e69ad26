/*
 * Decides before a cycle whether the client window can be used, and names the state of the window
 * in the run log. client_ready_for_cycle stops at the first problem, a missing handle before an
 * obstacle, and notes the click mapping only once both tests have passed. note_cycle_frame follows
 * the capture and picks its line by client_frame_blank. Both write under the same log state, so
 * they have to agree on when the window counts as found.
 */
#include "daemon/core/client_readiness.h"

#include <cmath>
#include <string>

#include "clientwin/client_coordinates.h"
#include "clientwin/window_state.h"
#include "common/client_state_lines.h"

namespace quelora {

namespace {

const char* obstacle_line(WindowObstacle obstacle) {
  switch (obstacle) {
    case WindowObstacle::minimised:
      return kClientMinimised.line;
    case WindowObstacle::hidden:
      return kClientHidden.line;
    case WindowObstacle::elevated:
      return kClientElevated.line;
    case WindowObstacle::capture_blocked:
      return kClientCaptureBlocked.line;
    case WindowObstacle::none:
      break;
  }
  // A new obstacle needs its own case above: without one it ends here, and the caller takes
  // nullptr to mean that nothing is in the way.
  return nullptr;
}

// How clicks reach the client, said once and again when it changes (another monitor).
void note_click_mapping(DaemonContext& ctx, platform::WindowHandle hwnd) {
  const std::optional<ClientMapping> mapping = client_mapping(ctx.os.windows, hwnd);
  // When no mapping can be had, the last logged one is kept, so the same mapping coming back is
  // not written again.
  if (!mapping || ctx.state.logged_click_mapping == mapping) return;
  ctx.state.logged_click_mapping = mapping;
  std::string line = std::string("🖱️ [点击坐标] 微信") + awareness_words(mapping->awareness) + "，客户区距窗口左上角 (" +
                     std::to_string(mapping->offset_x) + ", " + std::to_string(mapping->offset_y) + ")";
  // Rounding matters here: 1.15 * 100 is slightly below 115 in floating point and would be cut to
  // 114.
  if (mapping->scale != 1.0) {
    line += "，点击坐标按 " + std::to_string(static_cast<int>(std::lround(mapping->scale * 100))) + "% 换算";
  }
  if (mapping->is_identity()) line += "，截图坐标即点击坐标";
  ctx.log.log(line);
}

}  // namespace

bool client_ready_for_cycle(DaemonContext& ctx, const ClientWindow& client) {
  if (client.handle == 0) {
    ctx.log.log_state(LogState::client_window, client.login_only ? kClientLoginOnly.line : kClientWindowMissingLine);
    return false;
  }
  if (const char* line = obstacle_line(window_obstacle(ctx.os.windows, client.handle))) {
    ctx.log.log_state(LogState::client_window, line);
    return false;
  }
  note_click_mapping(ctx, client.handle);
  // A blank frame stays the state until a cycle's capture shows content again.
  if (!ctx.state.client_frame_blank) ctx.log.log_state(LogState::client_window, kClientWindowFoundLine);
  return true;
}

void note_cycle_frame(DaemonContext& ctx) {
  ctx.log.log_state(LogState::client_window,
                    ctx.state.client_frame_blank ? kClientBlankFrame.line : kClientWindowFoundLine);
}

}  // namespace quelora
