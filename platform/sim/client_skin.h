// How the real chat client draws itself, from the table measured on real captures
// (tests/fixtures/skins/skins.json). The simulated desktop and the Windows test client draw
// from it; nothing here is taken from the daemon, so what the daemon measures on a test
// double is what it would measure on the real client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/geometry.h"

namespace quelora::platform::sim {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class SkinId { v39_light, v4_dark, v4_light };

// The owner can drag the 3.9 input area's separator; the captures show two heights.
enum class InputHeight { tall, short_ };

struct ClientSkinGeometry {
  int sidebar_w = 0;
  int list_w = 0;
  int search_top = 0;
  int search_h = 0;
  int first_row_top = 0;
  int row_pitch = 0;
  int avatar = 0;
  int avatar_left = 0;
  int avatar_top = 0;
  int name_left = 0;
  int name_top = 0;
  int preview_top = 0;
  int badge_r = 0;
  int header_line = 0;
  int title_left = 0;
  int title_top = 0;
  int buttons_from_right = 0;
  // 3.9: the area under a separator line, tool row on top.
  int input_h = 0;
  int input_h_short = 0;
  int toolbar_top = 0;
  // 4.x: an outlined box with its tool row at the bottom.
  int box_top_from_bottom = 0;
  int box_bottom_from_bottom = 0;
  int box_left = 0;
  int box_from_right = 0;
  int tool_row_from_bottom = 0;
  int toolbar_icon = 0;
  int toolbar_left = 0;
  int toolbar_pitch = 0;
  int text_top = 0;  // first typed line: under the separator's tool row, or under the box's outline
  int send_w = 0;
  int send_h = 0;
  int send_from_right = 0;
  int send_from_bottom = 0;
  int bubble_line_h = 0;
  int bubble_line_step = 0;
  int bubble_pad_x = 0;
  int bubble_gap = 0;
  int bubble_left = 0;
  int bubble_from_right = 0;
  int chat_avatar = 0;
  int chat_avatar_left = 0;
  int bubble_radius = 0;
};

struct ClientSkinText {
  int name = 0;
  int preview = 0;
  int title = 0;
  int body = 0;
  int small = 0;
};

struct ClientSkinColours {
  Rgb icon_bar, list, list_border, search, selected, selected_text, badge, pane, header_line, input_bg, separator,
      tool_icon, send_button, send_text, bubble_out, bubble_in, text, out_text, grey_text, time_pill;
};

// One skin at one display scale: every length already multiplied by the scale.
struct ClientSkin {
  SkinId id = SkinId::v39_light;
  double scale = 1.0;
  bool outlined_box = false;  // 4.x
  ClientSkinGeometry px;
  ClientSkinText text_px;
  ClientSkinColours colours;

  int pane_left() const { return px.sidebar_w + px.list_w; }
  int row_top(int row) const { return px.first_row_top + row * px.row_pitch; }
  // Row under a point of the session list, or -1.
  int row_at(int x, int y) const;
  // From the input area's top line (separator or box outline) to the window's bottom.
  Rect input_area(int width, int height) const;
  // Where typed text goes; a click here focuses the box.
  Rect text_area(int width, int height) const;
  Rect send_button(int width, int height) const;
  // The history: under the header line, above the input area.
  Rect history(int width, int height) const;
};

// The skin at `scale` (1.0 = 100 %). Throws std::invalid_argument on a scale outside 0.5-4.
ClientSkin client_skin(SkinId id, double scale = 1.0, InputHeight input = InputHeight::tall);

// Skins by their names in the table: "v39_light", "v4_dark", "v4_light". False for another name.
bool skin_from_name(std::string_view name, SkinId& out);
std::string_view skin_name(SkinId id);

}  // namespace quelora::platform::sim
