// How the simulated chat client looks at a given frame size, drawn from the measured skin
// (client_skin.h): coloured blocks and text lines. Painting and the published text come
// from the same scene, so the pixels a reader tests and the lines a fake OCR returns always
// agree. Text is drawn as blocks of about the text's width; no glyphs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"
#include "platform/sim/client_skin.h"
#include "platform/sim/sim_window.h"

namespace quelora::platform::sim {

class SimChatClient;

// Colours the scene draws beyond the skin's own: décor that must read neither as a badge
// (red) nor as a bubble (green).
namespace colours {
inline constexpr Rgb white{255, 255, 255};
inline constexpr Rgb decor_icon{130, 130, 130};
inline constexpr Rgb own_avatar{100, 100, 180};
}  // namespace colours

struct SimBlock {
  Rect area{};
  Rgb colour{};
  bool disc = false;  // a filled circle inscribed in the area
};

struct SimChatScene {
  Rgb background{};
  std::vector<SimBlock> blocks{};     // drawn in order over the chat background
  std::vector<SimTextLine> lines{};   // reading order
};

SimChatScene compose_chat_scene(const SimChatClient& client, int width, int height);
Image render_scene(const SimChatScene& scene, int width, int height);

// The UTF-8 text cut into its characters (code points), each as its UTF-8 bytes.
std::vector<std::string> split_code_points(const std::string& utf8);

// Pixel width of a text line at the client's font size (wide characters count double).
int text_width(const std::string& utf8, int font_px);

}  // namespace quelora::platform::sim
