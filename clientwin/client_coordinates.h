// From a point of the capture to the point the client itself counts in. A capture starts at
// the window's top-left corner in physical pixels; the client counts from its client area's
// origin, and in logical pixels when it is not per-monitor DPI aware (the system stretches
// its drawing).
#pragma once

#include <optional>

#include "common/geometry.h"
#include "platform/platform.h"

namespace quelora {

struct ClientPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ClientPoint&, const ClientPoint&) = default;
};

// How capture points map to client points for one window at one moment.
struct ClientMapping {
  int offset_x = 0;  // the client origin's distance from the window's corner, physical pixels
  int offset_y = 0;
  double scale = 1.0;  // client pixels per physical pixel: 1 unless the client's are logical
  platform::DpiAwareness awareness = platform::DpiAwareness::unknown;
  bool is_identity() const { return offset_x == 0 && offset_y == 0 && scale == 1.0; }
  friend bool operator==(const ClientMapping&, const ClientMapping&) = default;
};

// nullopt when the window's rectangle or client area cannot be read.
std::optional<ClientMapping> client_mapping(platform::WindowSystem& windows, platform::WindowHandle window);

// Truncated toward zero, as a click's coordinates are.
ClientPoint to_client_point(const ClientMapping& mapping, double frame_x, double frame_y);

// The awareness in a few words for the run log.
const char* awareness_words(platform::DpiAwareness awareness);

}  // namespace quelora
