#include "clientwin/window_locator.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelora {

namespace {

// The title of the client's shell window, and of an English client's main window.
constexpr const char* kShellTitle = "Weixin";
// A portrait window narrower than this is a 4.x login window; main windows are wider.
constexpr int kLoginMaxWidth = 600;

struct Candidate {
  platform::WindowHandle handle = 0;
  std::uint32_t process = 0;
  int version = 3;
  bool titled_shell = false;
  bool login = false;
  bool visible = true;
  long long area = 0;
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// "Qt" + the Qt version's digits + "QWindowIcon": the class of every top-level window a Qt 5
// or 6 build draws, whichever Qt version the client ships.
bool is_qt_window_class(const std::string& class_name) {
  constexpr std::string_view prefix = "Qt";
  constexpr std::string_view suffix = "QWindowIcon";
  if (!class_name.starts_with(prefix)) return false;
  std::size_t at = prefix.size();
  while (at < class_name.size() && std::isdigit(static_cast<unsigned char>(class_name[at]))) ++at;
  return at > prefix.size() && std::string_view(class_name).substr(at) == suffix;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Other programs built on the same Qt share the class. An image that cannot be read (a
// process closed to us) passes: its windows are judged by class alone.
bool is_client_image(const std::string& image_name) {
  const std::string name = lower(image_name);
  return name.empty() || name == "weixin.exe" || name == "wechat.exe";
}

std::vector<Candidate> collect_candidates(platform::WindowSystem& windows) {
  std::vector<Candidate> candidates;
  for (const platform::WindowHandle w : windows.top_level_windows()) {
    const std::string class_name = windows.class_name(w);
    const bool qt = is_qt_window_class(class_name);
    const bool v3_login = contains(class_name, "WeChatLoginWndForPC");
    if (!qt && !v3_login && !contains(class_name, "WeChatMainWndForPC")) continue;
    if (!is_client_image(windows.window_image_name(w))) continue;
    // The normal rectangle, so that a minimised main window keeps its size.
    const Rect rect = windows.normal_rect(w).value_or(Rect{});
    Candidate c;
    c.handle = w;
    c.process = windows.window_process_id(w);
    c.version = qt ? 4 : 3;
    c.titled_shell = windows.title(w) == kShellTitle;
    c.login = v3_login || (qt && rect.height() > rect.width() && rect.width() < kLoginMaxWidth);
    c.visible = windows.is_visible(w);
    c.area = static_cast<long long>(std::max(0, rect.width())) * std::max(0, rect.height());
    candidates.push_back(c);
  }
  return candidates;
}

bool is_main_candidate(const Candidate& c) { return !c.login && !c.titled_shell; }

bool is_shell(const Candidate& c, const std::vector<Candidate>& all) {
  return c.titled_shell && !c.login && std::any_of(all.begin(), all.end(), [&](const Candidate& other) {
           return is_main_candidate(other) && other.process == c.process;
         });
}

}  // namespace

void ensure_default_desktop(platform::WindowSystem& windows) {
  // The window system keeps one "Default" desktop handle per thread and skips the binding
  // when the thread already uses it, so repeated calls do not pile up desktop handles.
  windows.bind_to_default_desktop();
}

ClientWindow get_wechat_hwnd(platform::WindowSystem& windows) {
  ensure_default_desktop(windows);
  const std::vector<Candidate> candidates = collect_candidates(windows);
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    if (is_shell(c, candidates)) {
      // The client shows this shell window again from time to time; every lookup hides it.
      windows.show(c.handle, platform::ShowCommand::hide);
      continue;
    }
    if (c.login) continue;
    const bool better = best == nullptr || (c.visible && !best->visible) ||
                        (c.visible == best->visible && c.area > best->area);
    if (better) best = &c;
  }
  if (best != nullptr) return {best->handle, best->version};
  const auto login = std::find_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.login; });
  if (login != candidates.end()) return {0, login->version, true};
  return {};
}

}  // namespace quelora
