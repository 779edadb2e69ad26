/*
 * Keeps a table of windows and a front-to-back list of their handles, and answers window, capture
 * and input calls from these two. Show, paint, mouse and attach requests are recorded even when
 * they fail. Captures draw first and let virtual time pass afterwards, so what falls due meanwhile
 * appears only in later pictures. Keys and the owner's input go through queue_input, at once or
 * after the lag, while posted mouse messages reach the content directly. windows_ and z_order_
 * must hold the same handles, because window_at and copy_screen dereference find() without a
 * check.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cstring>

#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_picture.h"

namespace quelora::platform::sim {

namespace {

// Where a minimised window reports itself.
constexpr Rect kIconicRect{-32000, -32000, -31840, -31972};
// Shared by all chat clients added, so two of them look like windows of one process and one
// thread.
constexpr std::uint32_t kClientThread = 7000;
constexpr std::uint32_t kClientProcess = 6800;
constexpr std::uint8_t kVkControl = 17;
// Pictures kept for a reader that asks what a picture showed.
constexpr std::size_t kRecentPaints = 6;

// A window without content shows plain white, unlike the black frame of one excluded from capture.
Image paint_content(const SimWindow& window, int width, int height) {
  return window.content ? window.content->paint(width, height) : SimPicture::solid(width, height, 255, 255, 255);
}

// Copies `picture`, placed with its top-left at (x, y) of the screen, into `out`, which
// shows the screen area starting at (area_left, area_top).
void blit(Image& out, const Image& picture, int x, int y, int area_left, int area_top) {
  for (int py = 0; py < picture.height; ++py) {
    const int oy = y + py - area_top;
    if (oy < 0 || oy >= out.height) continue;
    // The picture's columns that fall inside the area. With x = 100, area_left = 150, a picture
    // 200 wide and an area 80 wide, first is 50 and last is min(200, 130) = 130, so 80 columns are
    // copied, starting at column 0 of out.
    const int first = std::max(0, area_left - x);
    const int last = std::min(picture.width, out.width + area_left - x);
    // Without this, a picture wholly beside the area would give a negative count, which the cast
    // turns into a huge size.
    if (first >= last) continue;
    std::memcpy(out.pixel(x + first - area_left, oy), picture.pixel(first, py),
                static_cast<std::size_t>(last - first) * 3);
  }
}

}  // namespace

WindowHandle SimDesktop::add_window(SimWindow window) {
  // A handle set by the caller is kept; only 0 draws the next one, 0x10010, then 0x10020. So 0
  // stays free to mean no window.
  if (window.handle == 0) {
    window.handle = next_handle_;
    next_handle_ += 0x10;
  }
  z_order_.push_back(window.handle);
  windows_.push_back(std::move(window));
  return windows_.back().handle;
}

// Any version other than 4 gets the names of version 3. The window keeps a bare pointer to client.
WindowHandle SimDesktop::add_chat_client(SimChatClient& client, int version, Rect rect) {
  SimWindow window;
  window.class_name = version == 4 ? chat_client_class_v4 : chat_client_class_v3;
  window.title = chat_client_title;
  window.rect = rect;
  window.thread_id = kClientThread;
  window.process_id = kClientProcess;
  window.image_name = version == 4 ? chat_client_image_v4 : chat_client_image_v3;
  window.content = &client;
  return add_window(std::move(window));
}

void SimDesktop::remove_window(WindowHandle w) {
  std::erase_if(windows_, [w](const SimWindow& window) { return window.handle == w; });
  std::erase(z_order_, w);
  if (foreground_ == w) foreground_ = 0;
}

// The pointer leads into windows_, so adding or removing a window can invalidate it. Queued input
// therefore keeps the handle and looks it up again on delivery.
SimWindow* SimDesktop::find(WindowHandle w) {
  const auto it = std::find_if(windows_.begin(), windows_.end(), [w](const SimWindow& x) { return x.handle == w; });
  return it == windows_.end() ? nullptr : &*it;
}

const SimWindow* SimDesktop::find(WindowHandle w) const { return const_cast<SimDesktop*>(this)->find(w); }

// Changes the z-order only; the foreground window stays the same.
void SimDesktop::bring_to_top(WindowHandle w) {
  if (!find(w)) return;
  std::erase(z_order_, w);
  z_order_.insert(z_order_.begin(), w);
}

void SimDesktop::minimize(WindowHandle w) {
  if (SimWindow* window = find(w)) window->iconic = true;
}

std::pair<int, int> SimDesktop::frame_size(const SimWindow& window) {
  if (window.rect.width() <= 0 || window.rect.height() <= 0) return {1100, 750};
  return {window.rect.width(), window.rect.height()};
}

std::string SimDesktop::class_name(WindowHandle w) {
  const SimWindow* window = find(w);
  return window ? window->class_name : std::string{};
}

std::string SimDesktop::title(WindowHandle w) {
  const SimWindow* window = find(w);
  return window ? window->title : std::string{};
}

bool SimDesktop::show(WindowHandle w, ShowCommand cmd) {
  show_calls_.push_back({w, cmd});
  SimWindow* window = find(w);
  if (!window) return false;
  window->visible = cmd != ShowCommand::hide;
  // Only restore ends the minimised state: show on a minimised window makes it visible but still
  // iconic.
  if (cmd == ShowCommand::restore) window->iconic = false;
  return true;
}

bool SimDesktop::is_visible(WindowHandle w) {
  const SimWindow* window = find(w);
  return window && window->visible;
}

std::uint32_t SimDesktop::window_process_id(WindowHandle w) {
  const SimWindow* window = find(w);
  return window ? window->process_id : 0;
}

std::string SimDesktop::window_image_name(WindowHandle w) {
  const SimWindow* window = find(w);
  return window ? window->image_name : std::string{};
}

bool SimDesktop::excluded_from_capture(WindowHandle w) {
  const SimWindow* window = find(w);
  return window && window->capture_excluded;
}

bool SimDesktop::runs_above_our_integrity(WindowHandle w) {
  const SimWindow* window = find(w);
  return window && window->elevated;
}

WindowHandle SimDesktop::window_at(int x, int y) {
  for (const WindowHandle w : z_order_) {
    const SimWindow& window = *find(w);
    const Rect& r = window.rect;
    // The right and bottom edges are outside: a window from 0 to 1100 holds x = 1099 but not 1100.
    // Minimised windows need their own test because rect still has their normal place.
    if (window.visible && !window.iconic && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return w;
  }
  return 0;
}

int SimDesktop::window_dpi(const SimWindow& window) const {
  switch (window.awareness) {
    case DpiAwareness::unaware:
      return 96;
    case DpiAwareness::system_aware:
      return system_dpi_;
    default:
      return monitor_dpi_;
  }
}

std::optional<ClientArea> SimDesktop::client_area(WindowHandle w) {
  const std::optional<Rect> rect = window_rect(w);
  if (!rect) return std::nullopt;
  const SimWindow& window = *find(w);
  // Built on window_rect, so a minimised window with client_left 8 reports its client origin at
  // -31992.
  return ClientArea{rect->left + window.client_left, rect->top + window.client_top, window.awareness,
                    window_dpi(window), monitor_dpi_};
}

std::optional<Rect> SimDesktop::window_rect(WindowHandle w) {
  const SimWindow* window = find(w);
  if (!window) return std::nullopt;
  return window->iconic ? kIconicRect : window->rect;
}

std::optional<Rect> SimDesktop::normal_rect(WindowHandle w) {
  const SimWindow* window = find(w);
  if (!window) return std::nullopt;
  return window->rect;
}

bool SimDesktop::is_iconic(WindowHandle w) {
  const SimWindow* window = find(w);
  return window && window->iconic;
}

bool SimDesktop::move_window(WindowHandle w, int x, int y, int width, int height) {
  SimWindow* window = find(w);
  if (!window) return false;
  // A minimised window stays minimised: window_rect keeps reporting the iconic place, and the new
  // rectangle shows after a restore.
  window->rect = {x, y, x + width, y + height};
  return true;
}

bool SimDesktop::send_to_bottom(WindowHandle w) {
  if (!find(w)) return false;
  std::erase(z_order_, w);
  z_order_.push_back(w);
  return true;
}

bool SimDesktop::set_foreground_window(WindowHandle w) {
  if (!find(w) || refuse_foreground_) return false;
  foreground_ = w;
  bring_to_top(w);
  return true;
}

std::uint32_t SimDesktop::window_thread_id(WindowHandle w) {
  const SimWindow* window = find(w);
  return window ? window->thread_id : 0;
}

bool SimDesktop::attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) {
  const std::pair<std::uint32_t, std::uint32_t> pair{from, to};
  // Refusal covers detaching as well, so a pair attached earlier stays attached while it is on.
  bool ok = !refuse_attach_ && from != 0 && to != 0 && from != to;
  if (ok && attach) attached_.insert(pair);
  if (ok && !attach) {
    const auto it = attached_.find(pair);
    ok = it != attached_.end();
    // Erasing by iterator removes one entry; erasing by value would drop all equal pairs. A pair
    // attached twice thus needs two detaches.
    if (ok) attached_.erase(it);
  }
  attach_calls_.push_back({from, to, attach, ok});
  return ok;
}

std::optional<Image> SimDesktop::paint_window(WindowHandle w, int width, int height) {
  paint_requests_.push_back(w);
  const SimWindow* window = find(w);
  // A failed paint leaves only its request behind: no paint time, no picture, and no virtual time
  // passes.
  if (!window || window->paint == SimPaint::fail) return std::nullopt;
  // A window excluded from capture still paints successfully, but gives an empty frame without
  // text lines, so the caller has to notice that from the picture.
  const bool drawn = window->paint == SimPaint::content && !window->capture_excluded;
  SimPaintRecord record{w, clock.now(), drawn ? paint_content(*window, width, height) : Image(width, height), {}};
  if (drawn && window->content) record.lines = window->content->text_lines(width, height);
  // Copied before the record is moved away. A reference into recent_paints_ would not do, as
  // actions run by clock.pass may paint again and push this record out.
  Image frame = record.frame;
  paint_times_.push_back(record.at);
  recent_paints_.push_back(std::move(record));
  if (recent_paints_.size() > kRecentPaints) recent_paints_.erase(recent_paints_.begin());
  clock.pass(capture_seconds_);
  return frame;
}

Image SimDesktop::copy_screen(const Rect& area) {
  screen_copies_.push_back(area);
  Image out(area.width(), area.height());
  // An empty area is recorded but costs no capture time.
  if (out.empty()) return out;
  // Drawn from the back, so that windows further in front overwrite those they cover.
  for (auto it = z_order_.rbegin(); it != z_order_.rend(); ++it) {
    const SimWindow& window = *find(*it);
    if (!window.visible || window.iconic || window.rect.empty()) continue;
    const int width = window.rect.width();
    const int height = window.rect.height();
    blit(out, window.capture_excluded ? Image(width, height) : paint_content(window, width, height), window.rect.left,
         window.rect.top, area.left, area.top);
  }
  // Nothing lies outside the primary display.
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const int sx = area.left + x;
      const int sy = area.top + y;
      if (sx < 0 || sy < 0 || sx >= screen_w_ || sy >= screen_h_) std::memset(out.pixel(x, y), 0, 3);
    }
  }
  clock.pass(capture_seconds_);
  return out;
}

void SimDesktop::post_mouse(WindowHandle w, MouseMessage msg, int x, int y) {
  posted_.push_back({w, msg, x, y});
  SimWindow* window = find(w);
  // Recorded above, yet never delivered to an elevated window; the caller gets no sign of it.
  if (!window || window->elevated) return;
  // Client coordinates back to the frame the content draws, whose origin is the window's.
  const double to_physical = static_cast<double>(monitor_dpi_) / window_dpi(*window);
  // For an unaware window on a 144 DPI monitor the factor is 144 / 96 = 1.5, so x = 100 with
  // client_left 8 becomes 158.
  x = window->client_left + static_cast<int>(x * to_physical);
  y = window->client_top + static_cast<int>(y * to_physical);
  if (msg == MouseMessage::left_down) {
    window->button_down = true;
    return;
  }
  // A release counts only after a press on the same window, and the click lands where the release
  // was, not the press.
  if (!window->button_down) return;
  window->button_down = false;
  if (window->content) {
    const auto [width, height] = frame_size(*window);
    window->content->click(x, y, width, height);
  }
}

void SimDesktop::key_event(std::uint8_t virtual_key, bool key_up) {
  keys_.push_back({virtual_key, key_up, foreground_, clock.now()});
  last_input_time_ = clock.steady();
  if (key_up) {
    // Releases are handled before the lock test, so a Ctrl held when the session locks does not
    // stay down afterwards.
    keys_down_.erase(virtual_key);
    return;
  }
  if (session_locked_) return;
  keys_down_.insert(virtual_key);
  // Ctrl and the target are fixed now, the clipboard is read on delivery. With a lag, Ctrl may be
  // released before the handler runs, and the key must still arrive as a Ctrl combination.
  const bool ctrl = keys_down_.contains(kVkControl);
  queue_input([this, target = foreground_, virtual_key, ctrl] {
    SimWindow* window = find(target);
    if (window && window->content && !window->elevated) window->content->key_down(virtual_key, ctrl, clipboard.contents());
  });
}

// Takes x and y as pixels of the window's frame, without the client offset and DPI scaling of
// post_mouse.
void SimDesktop::owner_clicks(WindowHandle w, int x, int y) {
  owner_input();
  // The system activates the clicked window at once; the window handles the click in turn.
  if (find(w) != nullptr) foreground_ = w;
  // Since the foreground has already changed, keys that follow go to this window even while the
  // click itself waits out the lag.
  queue_input([this, w, x, y] {
    SimWindow* window = find(w);
    if (window && window->content) {
      const auto [width, height] = frame_size(*window);
      window->content->click(x, y, width, height);
    }
  });
}

void SimDesktop::owner_types(const std::string& text) {
  owner_input();
  if (session_locked_) return;
  // Like a key, typed text goes to the window that has the foreground when it is typed.
  queue_input([this, target = foreground_, text] {
    SimWindow* window = find(target);
    // Unlike injected keys, the owner's text also reaches an elevated window.
    if (window && window->content) window->content->type(text);
  });
}

void SimDesktop::queue_input(std::function<void()> handle) {
  // Without a lag the handler runs before the caller returns. With one it waits for the clock, so
  // a test must let virtual time pass to see the effect.
  if (input_lag_ > 0) {
    clock.schedule_in(input_lag_, std::move(handle));
  } else {
    handle();
  }
}

}  // namespace quelora::platform::sim
