// One top-level window of the simulated desktop, and what it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"
#include "platform/platform.h"

namespace quelora::platform::sim {

// A text line that a window shows, in pixels of its own frame (its client area).
struct SimTextLine {
  Rect box{};
  std::string text{};
  friend bool operator==(const SimTextLine&, const SimTextLine&) = default;
};

// The inside of a window: its pixels, its readable text and its reactions to input.
// Sizes passed in are the window's frame size (its rectangle's, or 1100 x 750 when that
// rectangle is degenerate, as the capture paints it).
class SimWindowContent {
 public:
  virtual ~SimWindowContent() = default;
  virtual Image paint(int width, int height) const = 0;
  // Every text line visible at this size, top to bottom and left to right.
  virtual std::vector<SimTextLine> text_lines(int, int) const { return {}; }
  // A posted left button down + up pair, at the position of the button-up message.
  virtual void click(int, int, int, int) {}
  // A key pressed while the window is in the foreground; the clipboard's text as it is now.
  virtual void key_down(std::uint8_t, bool, const std::optional<std::string>&) {}
  // Text the owner types while the window has the foreground.
  virtual void type(const std::string&) {}
};

// How a window answers a request to paint itself into a bitmap.
enum class SimPaint {
  content,  // its content
  black,    // the request succeeds but nothing is drawn (as under Wine)
  fail,     // the request fails
};

// Every member has an initializer, so tests may leave any of them out of a designated
// initializer without tripping -Wmissing-field-initializers.
struct SimWindow {
  WindowHandle handle = 0;  // assigned by the desktop when 0
  std::string class_name{};
  std::string title{};
  Rect rect{};  // the normal (restored) rectangle in screen pixels
  bool visible = true;
  bool iconic = false;
  std::uint32_t thread_id = 0;
  std::uint32_t process_id = 0;
  std::string image_name{};  // the owning process's executable file name
  // Where the client area starts inside the window's frame (a title bar and borders).
  int client_left = 0;
  int client_top = 0;
  // How the owning process sees display scaling: an unaware one counts its client
  // coordinates in logical pixels.
  DpiAwareness awareness = DpiAwareness::per_monitor;
  bool capture_excluded = false;  // captures and screen copies show it black
  bool elevated = false;          // posted clicks and injected keys for it are dropped
  SimPaint paint = SimPaint::content;
  // Not owned; null paints a plain white window.
  SimWindowContent* content = nullptr;
  // A posted button-down is waiting for its button-up.
  bool button_down = false;
};

}  // namespace quelora::platform::sim
