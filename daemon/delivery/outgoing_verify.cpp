#include "daemon/delivery/outgoing_verify.h"

#include <algorithm>
#include <exception>

#include "clientwin/window_capture.h"
#include "common/pixel_count.h"

namespace quelora {

Rect verification_region(int width, int height, const WindowLayout& layout) {
  const int left = static_cast<int>(layout.chat_start_x + 0.2 * (width - layout.chat_start_x));
  return Rect{left, std::max(0, height - layout.input_h - 220), width - 10,
              std::min(height, height - layout.input_h + 15)};
}

bool is_bubble_green(int r, int g, int b) { return g > r + 18 && g > b + 18 && g > 45; }

bool frame_shows_outgoing_bubble(const Image& frame, const WindowLayout& layout) {
  const Rect region = verification_region(frame.width, frame.height, layout);
  return count_pixels(frame, region, is_bubble_green) >= kVerifyGreenPixels;
}

bool verify_outgoing_bubble_success(platform::Platform& os, platform::WindowHandle hwnd, const WindowLayout& layout) {
  os.clock.sleep(0.22);
  try {
    const Capture capture = grab_wechat_window(os, hwnd);
    return capture.frame && frame_shows_outgoing_bubble(*capture.frame, layout);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quelora
