#include "daemon/delivery/input_primitives.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quelora {

namespace {

constexpr std::uint8_t kVkReturn = 13;
constexpr std::uint8_t kVkControl = 17;
constexpr std::uint8_t kVkV = 86;

// Joins threads' input queues to the client thread's and separates them again, in the
// order they were joined, however the scope is left.
class InputAttachments {
 public:
  InputAttachments(platform::WindowSystem& windows, std::uint32_t client_thread)
      : windows_(windows), client_thread_(client_thread) {}
  ~InputAttachments() {
    for (std::uint32_t thread : attached_) {
      windows_.attach_thread_input(thread, client_thread_, false);
    }
  }
  InputAttachments(const InputAttachments&) = delete;
  InputAttachments& operator=(const InputAttachments&) = delete;

  // A refused attachment is simply not undone later.
  void attach(std::uint32_t thread) {
    if (thread != 0 && thread != client_thread_ && windows_.attach_thread_input(thread, client_thread_, true)) {
      attached_.push_back(thread);
    }
  }

 private:
  platform::WindowSystem& windows_;
  std::uint32_t client_thread_;
  std::vector<std::uint32_t> attached_;
};

void tap_keys(platform::Platform& os) {
  os.input.key_event(kVkControl, false);
  os.input.key_event(kVkV, false);
  os.clock.sleep(0.01);
  os.input.key_event(kVkV, true);
  os.input.key_event(kVkControl, true);
  os.clock.sleep(0.02);

  os.input.key_event(kVkReturn, false);
  os.clock.sleep(0.01);
  os.input.key_event(kVkReturn, true);
  os.clock.sleep(0.03);
}

}  // namespace

void post_click_client_point(platform::Platform& os, platform::WindowHandle hwnd, double client_x, double client_y) {
  const int x = static_cast<int>(std::trunc(client_x));
  const int y = static_cast<int>(std::trunc(client_y));
  os.input.post_mouse(hwnd, platform::MouseMessage::left_down, x, y);
  os.clock.sleep(0.02);
  os.input.post_mouse(hwnd, platform::MouseMessage::left_up, x, y);
  os.clock.sleep(0.03);
}

bool safe_clipboard_copy(platform::Platform& os, const std::string& text, int retries, double delay) {
  for (int attempt = 1; attempt <= retries; ++attempt) {
    if (os.clipboard.set_text(text)) {
      return true;
    }
    if (attempt < retries) {
      os.clock.sleep(delay);
    }
  }
  return false;
}

void inject_paste_and_enter(platform::Platform& os, platform::WindowHandle hwnd, platform::WindowHandle user_orig_hwnd) {
  platform::WindowSystem& windows = os.windows;
  const std::uint32_t user_thread = user_orig_hwnd != 0 ? windows.window_thread_id(user_orig_hwnd) : 0;
  const std::uint32_t client_thread = windows.window_thread_id(hwnd);
  const std::uint32_t own_thread = windows.current_thread_id();

  InputAttachments attachments(windows, client_thread);
  attachments.attach(user_thread);
  attachments.attach(own_thread);

  windows.set_foreground_window(hwnd);
  os.clock.sleep(0.01);
  tap_keys(os);

  if (user_orig_hwnd != 0 && user_orig_hwnd != hwnd) {
    windows.set_foreground_window(user_orig_hwnd);
    windows.send_to_bottom(hwnd);
  }
}

}  // namespace quelora
