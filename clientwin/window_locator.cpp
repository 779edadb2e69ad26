#include "clientwin/window_locator.h"

#include <string>
#include <vector>

namespace quelora {

namespace {

struct Candidate {
  platform::WindowHandle handle = 0;
  int version = 3;
  bool shell = false;
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool is_client_class(const std::string& class_name) {
  return contains(class_name, "Qt51514QWindowIcon") || contains(class_name, "WeChatMainWndForPC");
}

std::vector<Candidate> collect_candidates(platform::WindowSystem& windows) {
  std::vector<Candidate> candidates;
  for (const platform::WindowHandle w : windows.top_level_windows()) {
    const std::string class_name = windows.class_name(w);
    if (!is_client_class(class_name)) continue;
    const Candidate candidate{w, contains(class_name, "Qt") ? 4 : 3, windows.title(w) == "Weixin"};
    candidates.push_back(candidate);
    // The client shows this shell window again from time to time; every lookup hides it.
    if (candidate.shell) windows.show(w, platform::ShowCommand::hide);
  }
  return candidates;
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
  if (candidates.empty()) return {};
  for (const Candidate& c : candidates) {
    if (!c.shell) return {c.handle, c.version};
  }
  return {candidates.front().handle, candidates.front().version};
}

}  // namespace quelora
