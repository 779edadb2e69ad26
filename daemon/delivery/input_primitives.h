// The two ways the daemon touches the chat client: a posted click and keystrokes while the
// client holds the foreground (the clipboard is OwnerClipboard's). None moves the mouse
// cursor, and the client is in the foreground only while a ClientForeground lives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quelora {

// A left click at a point of the capture (frame pixels from the window's corner), posted at
// the point the client counts it as: from its client area's origin, and logical pixels for
// a client that is not per-monitor DPI aware; truncated toward zero. Button down, 0.02 s,
// button up, 0.03 s.
void post_click_client_point(platform::Platform& os, platform::WindowHandle hwnd, double frame_x, double frame_y);

// Joins threads' input queues to the client thread's and separates them again, in the
// order they were joined, however the scope is left.
class InputAttachments {
 public:
  InputAttachments(platform::WindowSystem& windows, std::uint32_t client_thread)
      : windows_(windows), client_thread_(client_thread) {}
  ~InputAttachments();
  InputAttachments(const InputAttachments&) = delete;
  InputAttachments& operator=(const InputAttachments&) = delete;

  // A refused attachment is simply not undone later.
  void attach(std::uint32_t thread);

 private:
  platform::WindowSystem& windows_;
  std::uint32_t client_thread_;
  std::vector<std::uint32_t> attached_;
};

// The client as the foreground window for the keystrokes of one attempt, from Ctrl+V to
// Enter only. Construction notes the owner's foreground window (the one to hand back),
// joins its thread and the daemon's thread to the client's, asks for the foreground and
// waits 0.01 s. give_back() (or destruction) gives the foreground back to the owner's
// window and sends the client to the bottom of the z-order when another window had it
// (unless a window the owner activated meanwhile has it now), and undoes every attachment,
// on every path.
class ClientForeground {
 public:
  ClientForeground(platform::Platform& os, platform::WindowHandle hwnd);
  ~ClientForeground();
  ClientForeground(const ClientForeground&) = delete;
  ClientForeground& operator=(const ClientForeground&) = delete;

  // True while the client is the foreground window; keys go to whichever window is, so
  // none may be pressed otherwise.
  bool held() const;
  // Hands the foreground back now; later calls do nothing. False when the owner's window
  // did not get it back.
  bool give_back();

 private:
  platform::Platform& os_;
  platform::WindowHandle hwnd_;
  platform::WindowHandle owner_window_;
  std::optional<InputAttachments> attachments_;
  bool given_back_ = false;
};

// Sends one key event (down or up) for whichever window has the foreground.
using KeySender = std::function<void(std::uint8_t virtual_key, bool key_up)>;

// Ctrl+V: Ctrl and V down, 0.01 s, V and Ctrl up, 0.02 s.
void press_paste(platform::Platform& os, const KeySender& send);

// Enter down, 0.01 s, Enter up, 0.03 s.
void press_enter(platform::Platform& os, const KeySender& send);

}  // namespace quelora
