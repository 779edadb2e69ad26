// The operating-system seam. The daemon, the panel and the client-window code reach the
// desktop, the clipboard, processes, the clock and the network only through these
// interfaces: platform/win32 implements them with the real Windows API, platform/sim
// with an in-memory desktop for native tests and the demo.
//
// Every call returns a neutral value when the operating system refuses (no window,
// no frame, false, empty text); none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"

namespace quelora::platform {

// An opaque top-level window handle; 0 means "no window".
using WindowHandle = std::uintptr_t;

enum class ShowCommand { hide, restore, show };

// How a window's process sees display scaling.
enum class DpiAwareness {
  unknown,       // the system cannot tell (before Windows 10 1607)
  unaware,       // drawn at 96 DPI and stretched: its coordinates are logical pixels
  system_aware,  // drawn at the system DPI, stretched on a monitor with another DPI
  per_monitor,   // drawn at each monitor's DPI: its coordinates are physical pixels
};

// A window's client area as the window itself counts pixels.
struct ClientArea {
  int left = 0;  // the client area's origin in screen pixels (physical)
  int top = 0;
  DpiAwareness awareness = DpiAwareness::unknown;
  int window_dpi = 96;   // the DPI the window's own coordinates are in
  int monitor_dpi = 96;  // the effective DPI of the monitor it is on
  friend bool operator==(const ClientArea&, const ClientArea&) = default;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Top-level windows in the order the system enumerates them (front to back).
  virtual std::vector<WindowHandle> top_level_windows() = 0;
  // UTF-8 text of at most 255 UTF-16 units, as a 256-unit buffer would hold; "" on failure.
  virtual std::string class_name(WindowHandle w) = 0;
  virtual std::string title(WindowHandle w) = 0;
  virtual bool is_window(WindowHandle w) = 0;
  // Shown; a window hidden (closed to the tray) keeps its old rectangle.
  virtual bool is_visible(WindowHandle w) = 0;
  // The process that owns the window; 0 when none.
  virtual std::uint32_t window_process_id(WindowHandle w) = 0;
  // File name of the owning process's executable ("Weixin.exe"); "" when it cannot be read.
  virtual std::string window_image_name(WindowHandle w) = 0;
  // The window keeps itself out of captures (a display affinity other than none).
  virtual bool excluded_from_capture(WindowHandle w) = 0;
  // The owning process runs at a higher integrity level than ours (elevated), so the
  // system drops the input we post or inject for it.
  virtual bool runs_above_our_integrity(WindowHandle w) = 0;
  // The top-level window that a screen point (physical pixels) shows; 0 when none.
  virtual WindowHandle window_at(int x, int y) = 0;
  // nullopt when the window is gone.
  virtual std::optional<ClientArea> client_area(WindowHandle w) = 0;
  virtual bool show(WindowHandle w, ShowCommand cmd) = 0;
  // Screen rectangle; nullopt when it cannot be read.
  virtual std::optional<Rect> window_rect(WindowHandle w) = 0;
  // The rectangle the window has when neither minimised nor maximised.
  virtual std::optional<Rect> normal_rect(WindowHandle w) = 0;
  virtual bool is_iconic(WindowHandle w) = 0;
  virtual bool move_window(WindowHandle w, int x, int y, int width, int height) = 0;
  // Bottom of the z-order without moving, sizing or activating it.
  virtual bool send_to_bottom(WindowHandle w) = 0;
  virtual WindowHandle foreground_window() = 0;
  virtual bool set_foreground_window(WindowHandle w) = 0;
  // Thread that owns the window; 0 when none.
  virtual std::uint32_t window_thread_id(WindowHandle w) = 0;
  virtual std::uint32_t current_thread_id() = 0;
  virtual bool attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) = 0;
  // Binds the calling thread to the interactive desktop "Default"; quiet on failure.
  virtual void bind_to_default_desktop() = 0;
  // True while "Default" takes the keyboard and mouse; false while the lock screen or a
  // secure prompt does, or when the input desktop cannot be opened (a locked session refuses).
  virtual bool input_desktop_is_default() = 0;
  // Physical over logical screen width; 1.0 when unknown.
  virtual double dpi_scale() = 0;
  // Start-up DPI awareness (per-monitor, else system-wide); failures ignored.
  virtual void make_process_dpi_aware() = 0;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Asks the window to paint itself into a width x height bitmap (full content first,
  // then the plain request). nullopt when both requests fail; a zero frame when the
  // paint succeeded but the pixels could not be read.
  virtual std::optional<Image> paint_window(WindowHandle w, int width, int height) = 0;
  // Copies an area of the primary display; parts outside it are black.
  virtual Image copy_screen(const Rect& area) = 0;
};

enum class MouseMessage { left_down, left_up };

class Input {
 public:
  virtual ~Input() = default;
  // Posts a mouse message with client coordinates packed into lParam; result ignored.
  virtual void post_mouse(WindowHandle w, MouseMessage msg, int x, int y) = 0;
  // A system-wide key event (virtual-key code) for whichever window has the foreground.
  virtual void key_event(std::uint8_t virtual_key, bool key_up) = 0;
  // Seconds since the system last received keyboard or mouse input, from anyone: our own
  // key events count, posted mouse messages do not. nullopt when it cannot be read.
  virtual std::optional<double> seconds_since_last_input() = 0;
};

// One clipboard format and its data, byte for byte.
struct ClipboardFormat {
  std::uint32_t id = 0;  // the format number; a registered format keeps its number for the session
  std::string name;      // for the log: "CF_DIB", or a registered format's own name
  std::string bytes;
  bool operator==(const ClipboardFormat&) const = default;
};

// A format a snapshot left out, and why.
struct SkippedClipboardFormat {
  enum class Reason { handle_data, over_size_cap, unreadable };
  std::string name;
  Reason reason = Reason::handle_data;
  std::size_t size = 0;  // bytes, for formats over the cap
};

struct ClipboardSnapshot {
  std::vector<ClipboardFormat> formats;  // in the clipboard's own order
  std::vector<SkippedClipboardFormat> skipped;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's Unicode text; nullopt when it holds none or cannot be opened.
  virtual std::optional<std::string> text() = 0;
  virtual bool set_text(const std::string& utf8) = 0;
  // Every format whose data is plain memory, as long as their sizes together stay within
  // `max_bytes`; handle formats and those past the cap are listed as skipped. nullopt when
  // the clipboard cannot be opened.
  virtual std::optional<ClipboardSnapshot> snapshot(std::size_t max_bytes) = 0;
  // Empties the clipboard and puts the snapshot's formats back; false when the clipboard
  // cannot be opened or a format is refused.
  virtual bool restore(const ClipboardSnapshot& snapshot) = 0;
  // Unicode text plus the registered formats "ExcludeClipboardContentFromMonitorProcessing",
  // "CanIncludeInClipboardHistory" = 0 and "CanUploadToCloudClipboard" = 0, which keep it
  // out of clipboard monitors, clipboard history and cloud sync.
  virtual bool set_private_text(const std::string& utf8) = 0;
  // A count that changes whenever the clipboard's content changes.
  virtual std::uint32_t sequence_number() = 0;
};

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;          // executable file name, e.g. "quelora_ai_bot_dev.exe"
  std::string command_line;  // "" when it cannot be read
};

// A process held from the moment it was seen running, so that its exit code can still be
// read once it has ended.
class WatchedProcess {
 public:
  virtual ~WatchedProcess() = default;
  // nullopt while it runs; its exit code once it has ended.
  virtual std::optional<std::uint32_t> exit_code() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  virtual std::vector<ProcessInfo> list() = 0;
  // One process by its ID, read like a row of list(); nullopt when none runs under it.
  virtual std::optional<ProcessInfo> find(std::uint32_t pid) = 0;
  // Ends the process with exit code 1.
  virtual bool terminate(std::uint32_t pid) = 0;
  virtual std::uint32_t own_pid() = 0;
  // Holds the running process; nullptr when none runs under that ID or it is closed to us.
  virtual std::unique_ptr<WatchedProcess> watch(std::uint32_t pid) = 0;
};

// A shell link (.lnk): what it starts, where, and with which icon.
struct ShortcutLink {
  std::string file;  // the .lnk to write
  std::string target;
  std::string arguments;
  std::string working_dir;
  std::string icon_file;
  int icon_index = 0;
  std::string description;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts a program without showing a window, with `arguments` as its command line after
  // the program's path; the shell's result code (> 32 is success).
  virtual int launch_hidden(const std::string& path, const std::string& arguments, const std::string& working_dir) = 0;
  // Opens a document with its associated program.
  virtual bool open_document(const std::string& path) = 0;
  // The user's desktop folder as the shell knows it (redirection included); "" when unknown.
  virtual std::string desktop_folder() = 0;
  // Writes the shell link, replacing one of that name; "" on success, else what failed.
  virtual std::string create_shortcut(const ShortcutLink& shortcut) = 0;
  // The target path stored in a shell link; "" when it cannot be read.
  virtual std::string shortcut_target(const std::string& file) = 0;
};

// The user's own list of programs the system starts at logon, one command per value name.
class StartupEntries {
 public:
  virtual ~StartupEntries() = default;
  // The command stored under `name`; nullopt when there is none or it cannot be read.
  virtual std::optional<std::string> command(const std::string& name) = 0;
  // Stores the command under `name`, replacing one of that name; false when refused.
  virtual bool set_command(const std::string& name, const std::string& command) = 0;
  // Removes the value; true when it is gone afterwards (also when there was none).
  virtual bool remove(const std::string& name) = 0;
};

class Protect {
 public:
  virtual ~Protect() = default;
  // Per-user protection of a secret; nullopt when the service refuses.
  virtual std::optional<std::string> protect(const std::string& plain) = 0;
  virtual std::optional<std::string> unprotect(const std::string& blob) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds of the system clock (epoch-based), fractional: only for times shown to people,
  // since the owner or a time service may set it back or forward at any moment.
  virtual double now() = 0;
  // Seconds since an arbitrary start, never set back or forward: for every duration, wait,
  // cool-down and expiry.
  virtual double steady() = 0;
  virtual void sleep(double seconds) = 0;
};

enum class HttpMethod { post, get };

struct HttpRequest {
  HttpMethod method = HttpMethod::post;
  std::string url;
  std::map<std::string, std::string> headers;
  std::string body;
  double connect_timeout_seconds = 12.0;
  // Deadline for the whole response (status, headers and body) once connected.
  double response_timeout_seconds = 12.0;
};

// Why no response arrived, as far as the transport can tell.
enum class TransportFailure { none, timed_out, tls, no_connection, other };

struct HttpResponse {
  int status = 0;  // 0 when no response arrived
  std::string body;
  std::string error;                                  // transport failure, never containing request headers
  TransportFailure failure = TransportFailure::none;  // set together with `error`
  std::string retry_after{};                          // the Retry-After header's value; "" without one
  bool ok() const { return error.empty() && status != 0; }
};

class Http {
 public:
  virtual ~Http() = default;
  // Sends the request with its method (a body only for POST).
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// A named mutex of the user's session, held by this process until the holder is destroyed or
// the process ends.
class HeldMutex {
 public:
  virtual ~HeldMutex() = default;
};

struct MutexClaim {
  enum class Outcome {
    taken,           // `holder` holds it
    held_elsewhere,  // another holder has it (another user's included)
    unavailable,     // the system gave no mutex of that name at all
  };
  Outcome outcome = Outcome::unavailable;
  std::unique_ptr<HeldMutex> holder;
};

class NamedMutexes {
 public:
  virtual ~NamedMutexes() = default;
  // Takes the mutex without waiting. A name may not contain "\" after an optional
  // "Local\" or "Global\" prefix.
  virtual MutexClaim try_take(const std::string& name) = 0;
};

// Everything one program needs from the system, by reference.
struct Platform {
  WindowSystem& windows;
  ScreenCapture& capture;
  Input& input;
  Clipboard& clipboard;
  Processes& processes;
  Shell& shell;
  Protect& protect;
  Clock& clock;
  Http& http;
};

}  // namespace quelora::platform
