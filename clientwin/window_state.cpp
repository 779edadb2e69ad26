/*
 * Asks the window system one question at a time and stops at the first obstacle, so a minimised
 * window that is also elevated reports minimised.
 */
#include "clientwin/window_state.h"

namespace quelora {

WindowObstacle window_obstacle(platform::WindowSystem& windows, platform::WindowHandle window) {
  if (windows.is_iconic(window)) return WindowObstacle::minimised;
  if (!windows.is_visible(window)) return WindowObstacle::hidden;
  if (windows.runs_above_our_integrity(window)) return WindowObstacle::elevated;
  if (windows.excluded_from_capture(window)) return WindowObstacle::capture_blocked;
  return WindowObstacle::none;
}

}  // namespace quelora
