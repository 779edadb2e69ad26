/*
 * Posts clicks straight to a window handle, while key events go through the caller's KeySender to
 * whichever window is in front, so they need a live ClientForeground. That object notes the
 * previous foreground window, joins input queues through InputAttachments and then raises the
 * client; give_back() reverses this.
 */
#include "daemon/delivery/input_primitives.h"

#include <optional>

#include "clientwin/client_coordinates.h"

namespace quelora {

namespace {

constexpr std::uint8_t kVkReturn = 13;
constexpr std::uint8_t kVkControl = 17;
constexpr std::uint8_t kVkV = 86;

}  // namespace

void post_click_client_point(platform::Platform& os, platform::WindowHandle hwnd, double frame_x, double frame_y) {
  // Read at each click: the client may have moved to a monitor with another DPI meanwhile.
  const std::optional<ClientMapping> mapping = client_mapping(os.windows, hwnd);
  // Without a mapping the default ClientMapping serves, and the click is still posted.
  const ClientPoint point = to_client_point(mapping.value_or(ClientMapping{}), frame_x, frame_y);
  const int x = point.x;
  const int y = point.y;
  os.input.post_mouse(hwnd, platform::MouseMessage::left_down, x, y);
  os.clock.sleep(0.02);
  os.input.post_mouse(hwnd, platform::MouseMessage::left_up, x, y);
  os.clock.sleep(0.03);
}

InputAttachments::~InputAttachments() {
  for (std::uint32_t thread : attached_) windows_.attach_thread_input(thread, client_thread_, false);
}

void InputAttachments::attach(std::uint32_t thread) {
  // Thread 0 stands for no owner window, and the client's thread needs no joining to itself.
  if (thread != 0 && thread != client_thread_ && windows_.attach_thread_input(thread, client_thread_, true)) {
    attached_.push_back(thread);
  }
}

ClientForeground::ClientForeground(platform::Platform& os, platform::WindowHandle hwnd)
    : os_(os), hwnd_(hwnd), owner_window_(os.windows.foreground_window()) {
  platform::WindowSystem& windows = os.windows;
  attachments_.emplace(windows, windows.window_thread_id(hwnd));
  attachments_->attach(owner_window_ != 0 ? windows.window_thread_id(owner_window_) : 0);
  attachments_->attach(windows.current_thread_id());
  windows.set_foreground_window(hwnd);
  os.clock.sleep(0.01);
}

ClientForeground::~ClientForeground() { give_back(); }

bool ClientForeground::give_back() {
  if (given_back_) return true;
  // Set before the work, so the destructor's call after an explicit one does nothing.
  given_back_ = true;
  // Stays true when no hand-back is due: no earlier window, the client already in front, or the
  // foreground since lost.
  bool returned = true;
  // A window the owner activated meanwhile keeps the foreground.
  if (owner_window_ != 0 && owner_window_ != hwnd_ && held()) {
    os_.windows.set_foreground_window(owner_window_);
    os_.windows.send_to_bottom(hwnd_);
    returned = os_.windows.foreground_window() == owner_window_;
  }
  // Comes last, so the foreground is handed back while the queues are still joined.
  attachments_.reset();
  return returned;
}

bool ClientForeground::held() const { return os_.windows.foreground_window() == hwnd_; }

// Ctrl encloses V on both sides, so V never arrives as a plain letter.
void press_paste(platform::Platform& os, const KeySender& send) {
  send(kVkControl, false);
  send(kVkV, false);
  os.clock.sleep(0.01);
  send(kVkV, true);
  send(kVkControl, true);
  os.clock.sleep(0.02);
}

void press_enter(platform::Platform& os, const KeySender& send) {
  send(kVkReturn, false);
  os.clock.sleep(0.01);
  send(kVkReturn, true);
  os.clock.sleep(0.03);
}

}  // namespace quelora
