// What the benchmarks that run the daemon's cycle with the real OCR engine share: the engine,
// a chat service that answers at once, the settings file, and a simulated client window that
// shows a rendered screenshot and takes a paste into its input box.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/settings.h"
#include "daemon/delivery/input_box_check.h"
#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/window_layout.h"
#include "platform/platform.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window.h"

namespace quelora::bench {

// The chat-completions service answering every request at once with one short reply.
class InstantChatService final : public platform::Http {
 public:
  platform::HttpResponse send(const platform::HttpRequest&) override {
    return {200, R"({"choices":[{"message":{"content":"好的"}}]})", ""};
  }
};

// The engine the daemon creates at start-up, once per benchmark process.
inline OcrEngine& real_engine() {
  static std::unique_ptr<OcrEngine> engine = [] {
    OcrInitResult result = create_ocr_engine(QUELORA_MODELS_DIR, QUELORA_ORT_LIBRARY, kDaemonRememberedLines);
    if (!result.engine) throw std::runtime_error(result.error);
    return std::move(result.engine);
  }();
  return *engine;
}

inline void write_settings(const std::filesystem::path& file, const std::vector<std::string>& whitelist,
                           platform::Protect& protect) {
  Settings settings = panel_default_settings();
  settings["whitelist"] = whitelist;
  settings["openai_api"]["api_key"] = "sk-bench";
  save_panel_config(file, settings, protect);
}

// The chat client's main window of major version 3 or 4 at the top-left of the screen,
// showing `content`.
inline platform::WindowHandle add_client_window(platform::sim::SimDesktop& desktop,
                                                platform::sim::SimWindowContent& content, int version, int width,
                                                int height) {
  platform::sim::SimWindow window;
  window.class_name = version == 4 ? platform::sim::chat_client_class_v4 : platform::sim::chat_client_class_v3;
  window.title = platform::sim::chat_client_title;
  window.rect = {0, 0, width, height};
  window.thread_id = 7000;
  window.content = &content;
  return desktop.add_window(window);
}

// A client window that shows a screenshot. Ctrl+V puts dark ink into the input box, as the
// pasted text would show, and Enter empties the box again; clicks change nothing, so the
// sent reply never appears as a bubble.
class ScreenshotContent final : public platform::sim::SimWindowContent {
 public:
  explicit ScreenshotContent(Image picture) : picture_(std::move(picture)) {}

  void show(Image picture) {
    picture_ = std::move(picture);
    pasted_ = false;
  }

  const Image& picture() const { return picture_; }

  Image paint(int width, int height) const override {
    Image frame(width, height);
    for (int y = 0; y < std::min(height, picture_.height); ++y) {
      std::copy_n(picture_.pixel(0, y), static_cast<std::size_t>(std::min(width, picture_.width)) * 3,
                  frame.pixel(0, y));
    }
    if (pasted_) draw_pasted_text(frame);
    return frame;
  }

  void key_down(std::uint8_t virtual_key, bool ctrl_down, const std::optional<std::string>&) override {
    constexpr std::uint8_t kVkV = 0x56;
    constexpr std::uint8_t kVkReturn = 0x0D;
    if (virtual_key == kVkV && ctrl_down) pasted_ = true;
    if (virtual_key == kVkReturn) pasted_ = false;
  }

 private:
  static void draw_pasted_text(Image& frame) {
    const Rect area = input_text_area(measure_wechat_layout(frame)).above_button;
    if (area.empty()) return;
    // Dark text on a light box, light text on a dark one.
    const std::uint8_t ink = frame.pixel(area.left, area.top)[1] > 128 ? 40 : 220;
    for (int y = area.top + 4; y < std::min(area.bottom, area.top + 18); ++y) {
      for (int x = area.left + 4; x < std::min(area.right, area.left + 120); ++x) {
        std::uint8_t* p = frame.pixel(x, y);
        p[0] = p[1] = p[2] = ink;
      }
    }
  }

  Image picture_;
  bool pasted_ = false;
};

}  // namespace quelora::bench
