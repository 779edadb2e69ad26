// What keeps the client's window from being read or operated, as the window system tells it
// before any capture.
#pragma once

#include "platform/platform.h"

namespace quelora {

enum class WindowObstacle {
  none,
  minimised,        // a minimised window paints only its tiny icon-sized frame
  hidden,           // closed to the tray: it keeps its old rectangle but shows nothing
  elevated,         // runs above our integrity level: the system drops our clicks and keys
  capture_blocked,  // its display affinity keeps it out of every capture
};

// The first obstacle in the order above.
WindowObstacle window_obstacle(platform::WindowSystem& windows, platform::WindowHandle window);

}  // namespace quelora
