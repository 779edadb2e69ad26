/*
 * Measures where a window's client area starts inside its rectangle, then uses that offset and a
 * DPI scale to turn capture points into client points.
 */
#include "clientwin/client_coordinates.h"

#include <cmath>

namespace quelora {

std::optional<ClientMapping> client_mapping(platform::WindowSystem& windows, platform::WindowHandle window) {
  const std::optional<Rect> rect = windows.window_rect(window);
  const std::optional<platform::ClientArea> area = windows.client_area(window);
  if (!rect || !area) return std::nullopt;
  ClientMapping mapping;
  mapping.offset_x = area->left - rect->left;
  mapping.offset_y = area->top - rect->top;
  mapping.awareness = area->awareness;
  // The window's DPI is what its coordinates are in: the monitor's own for a per-monitor
  // aware client, so the scale is then 1.
  if (area->window_dpi > 0 && area->monitor_dpi > 0) {
    // A window DPI of 96 on a 192 DPI monitor gives 0.5; unless both values are positive the scale
    // stays 1.
    mapping.scale = static_cast<double>(area->window_dpi) / area->monitor_dpi;
  }
  return mapping;
}

ClientPoint to_client_point(const ClientMapping& mapping, double frame_x, double frame_y) {
  // The offset is in physical pixels, so it comes off before scaling: x 109 with offset 8 and
  // scale 0.5 gives 50.5, hence 50.
  return {static_cast<int>(std::trunc((frame_x - mapping.offset_x) * mapping.scale)),
          static_cast<int>(std::trunc((frame_y - mapping.offset_y) * mapping.scale))};
}

const char* awareness_words(platform::DpiAwareness awareness) {
  switch (awareness) {
    case platform::DpiAwareness::unaware:
      return "不感知 DPI（坐标为逻辑像素）";
    case platform::DpiAwareness::system_aware:
      return "系统 DPI 感知";
    case platform::DpiAwareness::per_monitor:
      return "每显示器 DPI 感知";
    case platform::DpiAwareness::unknown:
      break;
  }
  return "DPI 感知未知";
}

}  // namespace quelora
