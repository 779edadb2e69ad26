// How the simulated chat client looks at a given frame size: coloured blocks and text
// lines. Painting and the published text come from the same scene, so the pixels a reader
// tests and the lines a fake OCR returns always agree. Text is drawn as dark blocks of
// about the text's width; no glyphs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"
#include "platform/sim/sim_window.h"

namespace quelora::platform::sim {

class SimChatClient;

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace colours {
inline constexpr Rgb icon_bar{46, 46, 46};
inline constexpr Rgb session_list{233, 233, 233};
inline constexpr Rgb chat_background{245, 245, 245};
inline constexpr Rgb separator{218, 218, 218};
inline constexpr Rgb selected_green{7, 193, 96};
inline constexpr Rgb selected_grey{198, 198, 198};
inline constexpr Rgb badge_red{250, 81, 81};
inline constexpr Rgb outgoing_bubble{149, 236, 105};  // #95EC69
inline constexpr Rgb incoming_bubble{255, 255, 255};
inline constexpr Rgb text{25, 25, 25};
inline constexpr Rgb grey_text{153, 153, 153};
}  // namespace colours

// The client's own proportions, the ones the screen readers assume.
struct SimChatGeometry {
  int width = 0;
  int height = 0;
  int sidebar_w = 0;     // icon bar: 0 .. sidebar_w
  int chat_start_x = 0;  // session list: sidebar_w .. chat_start_x; chat pane after
  int header_h = 0;      // chat pane title header: 0 .. header_h
  int input_h = 0;       // input area: height - input_h .. height
  static constexpr int row_h = 64;

  int row_top(std::size_t row) const { return header_h - 5 + static_cast<int>(row) * row_h; }
  // How many rows fit in the list.
  std::size_t visible_rows() const;
  // The input box proper: the input area below its tool bar.
  Rect input_box() const { return {chat_start_x, height - input_h + 35, width, height}; }
};

SimChatGeometry chat_geometry(int width, int height);

struct SimBlock {
  Rect area{};
  Rgb colour{};
  bool disc = false;  // a filled circle inscribed in the area
};

struct SimChatScene {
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
