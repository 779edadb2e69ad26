// The simulated desktop: windows with class, title, rectangle, z-order, visibility,
// foreground and thread ids; window painting and a composed screen; posted clicks and
// key events delivered to the windows; and the other simulated system parts, so that a
// test holds one object and hands out its Platform.
//
//   SimDesktop desktop;
//   SimChatClient client;                      // outlives the window that shows it
//   client.add_contact("张三");
//   client.receive("李四", "在吗");             // a badge: that conversation is not open
//   const WindowHandle hwnd = desktop.add_chat_client(client, 4, {0, 0, 1100, 750});
//   desktop.clock.schedule_in(1.0, [&] { client.receive("李四", "人呢"); });
//   Platform os = desktop.platform(http);
//   ... run daemon code on os ...
//   client.sends(), desktop.posted_mouse(), desktop.clipboard.writes() tell what it did.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_protect.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_window.h"

namespace quelora::platform::sim {

class SimChatClient;

inline constexpr const char* chat_client_class_v3 = "WeChatMainWndForPC";
inline constexpr const char* chat_client_class_v4 = "Qt51514QWindowIcon";
inline constexpr const char* chat_client_title = "微信";
inline constexpr const char* chat_client_image_v3 = "WeChat.exe";
inline constexpr const char* chat_client_image_v4 = "Weixin.exe";
// What a paint of a chat-client-sized window costs by default (an estimate: the README
// gives no figure for it).
inline constexpr double kDefaultCaptureSeconds = 0.03;

struct SimPostedMouse {
  WindowHandle window = 0;
  MouseMessage message = MouseMessage::left_down;
  int x = 0;
  int y = 0;
};

struct SimKeyEvent {
  std::uint8_t virtual_key = 0;
  bool key_up = false;
  WindowHandle foreground = 0;  // the window that received it (0: none)
  double at = 0.0;              // virtual time of the event
};

// One picture a window painted of itself, with the text it showed then.
struct SimPaintRecord {
  WindowHandle window = 0;
  double at = 0.0;  // virtual time the picture was taken (the capture's start)
  Image frame{};
  std::vector<SimTextLine> lines{};
};

struct SimAttachCall {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  bool attach = false;
  bool succeeded = false;
};

struct SimShowCall {
  WindowHandle window = 0;
  ShowCommand command = ShowCommand::show;
};

class SimDesktop final : public WindowSystem, public ScreenCapture, public Input {
 public:
  // --- Windows -------------------------------------------------------------------------
  // Adds a window at the back of the z-order, so windows enumerate in the order added.
  WindowHandle add_window(SimWindow window);
  // A chat client main window of major version 3 or 4, visible, on thread 7000 of the
  // client's process (its image named as the real one's).
  WindowHandle add_chat_client(SimChatClient& client, int version, Rect rect);
  void remove_window(WindowHandle w);
  // nullptr once the window is gone.
  SimWindow* find(WindowHandle w);
  const SimWindow* find(WindowHandle w) const;
  void bring_to_top(WindowHandle w);
  // Minimised: its rectangle reads (-32000, -32000, ...) while the normal one is kept.
  void minimize(WindowHandle w);
  const std::vector<WindowHandle>& z_order() const { return z_order_; }
  // The size the capture paints the window at (1100 x 750 for a degenerate rectangle).
  static std::pair<int, int> frame_size(const SimWindow& window);

  // --- Knobs -----------------------------------------------------------------------------
  void set_screen_size(int width, int height) { screen_w_ = width; screen_h_ = height; }
  int screen_width() const { return screen_w_; }
  int screen_height() const { return screen_h_; }
  void set_dpi_scale(double scale) { dpi_scale_ = scale; }
  // The effective DPI of the (single) monitor, and the DPI a system-aware process draws at.
  void set_monitor_dpi(int dpi) { monitor_dpi_ = dpi; }
  void set_system_dpi(int dpi) { system_dpi_ = dpi; }
  void set_current_thread_id(std::uint32_t id) { current_thread_ = id; }
  void set_foreground(WindowHandle w) { foreground_ = w; }
  void refuse_attach(bool refuse) { refuse_attach_ = refuse; }
  // Every foreground request fails and leaves the foreground where it was.
  void refuse_foreground(bool refuse) { refuse_foreground_ = refuse; }
  // Virtual time a window paint or a screen copy takes; the picture shows its start.
  void set_capture_seconds(double seconds) { capture_seconds_ = seconds; }
  // Keys reach the window that had the foreground this long after the event, reading the
  // clipboard then, as a client busy with other messages handles its input queue late.
  void set_input_lag(double seconds) { input_lag_ = seconds; }

  // --- The owner at the desk -------------------------------------------------------------
  // The owner presses a key or moves the mouse now: the system's last-input time moves.
  // Until the first such input the owner was last active an hour before the clock's start.
  void owner_input() { last_input_time_ = clock.steady(); }
  // The owner's own hand, in the one input queue with every key event (so behind the same
  // lag): a click activates its window and reaches it; typed text reaches the window that
  // had the foreground when it was typed.
  void owner_clicks(WindowHandle w, int x, int y);
  void owner_types(const std::string& text);
  // While locked, the lock screen takes the input: key events reach no window.
  void set_session_locked(bool locked) { session_locked_ = locked; }

  // --- Records ---------------------------------------------------------------------------
  const std::vector<SimPostedMouse>& posted_mouse() const { return posted_; }
  const std::vector<SimKeyEvent>& key_events() const { return keys_; }
  const std::vector<SimAttachCall>& attach_calls() const { return attach_calls_; }
  // Thread pairs (from, to) attached now and not yet detached.
  const std::multiset<std::pair<std::uint32_t, std::uint32_t>>& attached() const { return attached_; }
  const std::vector<SimShowCall>& show_calls() const { return show_calls_; }
  const std::vector<Rect>& screen_copies() const { return screen_copies_; }
  const std::vector<WindowHandle>& paint_requests() const { return paint_requests_; }
  // When each successful window paint began.
  const std::vector<double>& paint_times() const { return paint_times_; }
  // The last few pictures windows painted, newest last.
  const std::vector<SimPaintRecord>& recent_paints() const { return recent_paints_; }
  int desktop_bindings() const { return desktop_bindings_; }
  bool dpi_aware() const { return dpi_aware_; }

  // --- The rest of the system --------------------------------------------------------------
  SimClipboard clipboard;
  SimClock clock;
  SimProcesses processes;
  SimShell shell;
  SimProtect protect;
  // Everything but HTTP, which the test brings.
  Platform platform(Http& http) { return {*this, *this, *this, clipboard, processes, shell, protect, clock, http}; }

  // --- WindowSystem ----------------------------------------------------------------------
  std::vector<WindowHandle> top_level_windows() override { return z_order_; }
  std::string class_name(WindowHandle w) override;
  std::string title(WindowHandle w) override;
  bool is_window(WindowHandle w) override { return find(w) != nullptr; }
  bool is_visible(WindowHandle w) override;
  std::uint32_t window_process_id(WindowHandle w) override;
  std::string window_image_name(WindowHandle w) override;
  bool excluded_from_capture(WindowHandle w) override;
  bool runs_above_our_integrity(WindowHandle w) override;
  // The frontmost shown, not minimised window whose rectangle holds the point.
  WindowHandle window_at(int x, int y) override;
  std::optional<ClientArea> client_area(WindowHandle w) override;
  bool show(WindowHandle w, ShowCommand cmd) override;
  std::optional<Rect> window_rect(WindowHandle w) override;
  std::optional<Rect> normal_rect(WindowHandle w) override;
  bool is_iconic(WindowHandle w) override;
  bool move_window(WindowHandle w, int x, int y, int width, int height) override;
  bool send_to_bottom(WindowHandle w) override;
  WindowHandle foreground_window() override { return foreground_; }
  bool set_foreground_window(WindowHandle w) override;
  std::uint32_t window_thread_id(WindowHandle w) override;
  std::uint32_t current_thread_id() override { return current_thread_; }
  bool attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) override;
  void bind_to_default_desktop() override { ++desktop_bindings_; }
  bool input_desktop_is_default() override { return !session_locked_; }
  double dpi_scale() override { return dpi_scale_; }
  void make_process_dpi_aware() override { dpi_aware_ = true; }

  // --- ScreenCapture ---------------------------------------------------------------------
  std::optional<Image> paint_window(WindowHandle w, int width, int height) override;
  // The visible windows drawn back to front over a black screen. The simulated display
  // does not scale: the area is taken in the same pixels as the window rectangles.
  Image copy_screen(const Rect& area) override;

  // --- Input -----------------------------------------------------------------------------
  // The window takes the point as its own client coordinates: from its client origin, in
  // logical pixels when it is not per-monitor aware. An elevated window never gets it.
  void post_mouse(WindowHandle w, MouseMessage msg, int x, int y) override;
  // Injected keys move the last-input time, as they do on Windows; an elevated foreground
  // window never gets them.
  void key_event(std::uint8_t virtual_key, bool key_up) override;
  std::optional<double> seconds_since_last_input() override { return clock.steady() - last_input_time_; }

 private:
  std::vector<SimWindow> windows_;
  std::vector<WindowHandle> z_order_;  // front to back
  WindowHandle next_handle_ = 0x10010;
  WindowHandle foreground_ = 0;
  std::uint32_t current_thread_ = 100;
  int screen_w_ = 1920;
  int screen_h_ = 1080;
  double dpi_scale_ = 1.0;
  int monitor_dpi_ = 96;
  int system_dpi_ = 96;
  bool refuse_attach_ = false;
  bool session_locked_ = false;
  double last_input_time_ = -3600.0;  // steady time, as the system's tick count
  bool refuse_foreground_ = false;
  double capture_seconds_ = kDefaultCaptureSeconds;
  double input_lag_ = 0.0;
  // The DPI the window's own coordinates are in.
  int window_dpi(const SimWindow& window) const;
  // Runs `handle` when the input queue gets to an event injected now.
  void queue_input(std::function<void()> handle);
  bool dpi_aware_ = false;
  int desktop_bindings_ = 0;
  std::set<std::uint8_t> keys_down_;
  std::vector<SimPostedMouse> posted_;
  std::vector<SimKeyEvent> keys_;
  std::vector<SimAttachCall> attach_calls_;
  std::multiset<std::pair<std::uint32_t, std::uint32_t>> attached_;
  std::vector<SimShowCall> show_calls_;
  std::vector<Rect> screen_copies_;
  std::vector<WindowHandle> paint_requests_;
  std::vector<SimPaintRecord> recent_paints_;
  std::vector<double> paint_times_;
};

}  // namespace quelora::platform::sim
