/*
 * Turns the built-in JSON table into a ClientSkin for one display scale and works out where its
 * parts lie in a window of a given size. client_skin() finds each section, possibly in another
 * skin, and copies it through tables that pair a JSON key with a struct member. The ClientSkin
 * methods then use the scaled lengths alone and never return to the JSON, so the coordinates and
 * sizes passed to them must be in the same scaled pixels.
 */
#include "platform/sim/client_skin.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

// The table's text, built into the program by CMake (cmake/QueloraClientSkins.cmake).
extern const char kClientSkinsJson[];

namespace quelora::platform::sim {
namespace {

using nlohmann::json;

// Pairs a JSON key with the int member it fills, so that read_lengths() can load different structs
// with one loop.
template <typename T>
using Field = std::pair<const char*, int T::*>;

// A length is loaded only through its row here: a new member of ClientSkinGeometry without one
// stays 0, whatever the table says.
constexpr Field<ClientSkinGeometry> kGeometry[] = {
    {"sidebar_w", &ClientSkinGeometry::sidebar_w},
    {"list_w", &ClientSkinGeometry::list_w},
    {"search_top", &ClientSkinGeometry::search_top},
    {"search_h", &ClientSkinGeometry::search_h},
    {"first_row_top", &ClientSkinGeometry::first_row_top},
    {"row_pitch", &ClientSkinGeometry::row_pitch},
    {"avatar", &ClientSkinGeometry::avatar},
    {"avatar_left", &ClientSkinGeometry::avatar_left},
    {"avatar_top", &ClientSkinGeometry::avatar_top},
    {"name_left", &ClientSkinGeometry::name_left},
    {"name_top", &ClientSkinGeometry::name_top},
    {"preview_top", &ClientSkinGeometry::preview_top},
    {"badge_r", &ClientSkinGeometry::badge_r},
    {"header_line", &ClientSkinGeometry::header_line},
    {"title_left", &ClientSkinGeometry::title_left},
    {"title_top", &ClientSkinGeometry::title_top},
    {"buttons_from_right", &ClientSkinGeometry::buttons_from_right},
    {"input_h", &ClientSkinGeometry::input_h},
    {"input_h_short", &ClientSkinGeometry::input_h_short},
    {"toolbar_top", &ClientSkinGeometry::toolbar_top},
    {"box_top_from_bottom", &ClientSkinGeometry::box_top_from_bottom},
    {"box_bottom_from_bottom", &ClientSkinGeometry::box_bottom_from_bottom},
    {"box_left", &ClientSkinGeometry::box_left},
    {"box_from_right", &ClientSkinGeometry::box_from_right},
    {"tool_row_from_bottom", &ClientSkinGeometry::tool_row_from_bottom},
    {"toolbar_icon", &ClientSkinGeometry::toolbar_icon},
    {"toolbar_left", &ClientSkinGeometry::toolbar_left},
    {"toolbar_pitch", &ClientSkinGeometry::toolbar_pitch},
    {"text_top", &ClientSkinGeometry::text_top},
    {"send_w", &ClientSkinGeometry::send_w},
    {"send_h", &ClientSkinGeometry::send_h},
    {"send_from_right", &ClientSkinGeometry::send_from_right},
    {"send_from_bottom", &ClientSkinGeometry::send_from_bottom},
    {"bubble_line_h", &ClientSkinGeometry::bubble_line_h},
    {"bubble_line_step", &ClientSkinGeometry::bubble_line_step},
    {"bubble_pad_x", &ClientSkinGeometry::bubble_pad_x},
    {"bubble_gap", &ClientSkinGeometry::bubble_gap},
    {"bubble_left", &ClientSkinGeometry::bubble_left},
    {"bubble_from_right", &ClientSkinGeometry::bubble_from_right},
    {"chat_avatar", &ClientSkinGeometry::chat_avatar},
    {"chat_avatar_left", &ClientSkinGeometry::chat_avatar_left},
    {"bubble_radius", &ClientSkinGeometry::bubble_radius},
};

constexpr Field<ClientSkinText> kText[] = {
    {"name", &ClientSkinText::name},   {"preview", &ClientSkinText::preview}, {"title", &ClientSkinText::title},
    {"body", &ClientSkinText::body},   {"small", &ClientSkinText::small},
};

constexpr std::pair<const char*, Rgb ClientSkinColours::*> kColours[] = {
    {"icon_bar", &ClientSkinColours::icon_bar},       {"list", &ClientSkinColours::list},
    {"list_border", &ClientSkinColours::list_border}, {"search", &ClientSkinColours::search},
    {"selected", &ClientSkinColours::selected},       {"selected_text", &ClientSkinColours::selected_text},
    {"badge", &ClientSkinColours::badge},             {"pane", &ClientSkinColours::pane},
    {"header_line", &ClientSkinColours::header_line}, {"input_bg", &ClientSkinColours::input_bg},
    {"separator", &ClientSkinColours::separator},     {"tool_icon", &ClientSkinColours::tool_icon},
    {"send_button", &ClientSkinColours::send_button}, {"send_text", &ClientSkinColours::send_text},
    {"bubble_out", &ClientSkinColours::bubble_out},   {"bubble_in", &ClientSkinColours::bubble_in},
    {"text", &ClientSkinColours::text},               {"out_text", &ClientSkinColours::out_text},
    {"grey_text", &ClientSkinColours::grey_text},     {"time_pill", &ClientSkinColours::time_pill},
};

// Parsed on the first call and kept until the program ends, which keeps the references returned by
// section() valid. Text that is not valid JSON throws from that first call.
const json& table() {
  static const json parsed = json::parse(kClientSkinsJson);
  return parsed;
}

// A section of a skin, or of the skin it is declared like ("geometry_like").
const json& section(const json& skins, const std::string& skin, const char* name) {
  // The skin's own section wins over a "_like" link. An unknown skin, or one with neither the
  // section nor the link, throws from at().
  const json& entry = skins.at(skin);
  if (entry.contains(name)) return entry.at(name);
  // The linked skin may itself link onwards, so the lookup repeats until a skin holds the section.
  // The links must not form a circle, or this would never end.
  return section(skins, entry.at(std::string(name) + "_like").get<std::string>(), name);
}

template <typename T>
void read_lengths(const json& from, T& into, double scale, const auto& fields) {
  for (const auto& [key, member] : fields) {
    // Lengths a skin does not draw (a 3.9 box outline, say) stay 0.
    if (!from.contains(key)) continue;
    const int at_100 = from.at(key).at("px");
    // Rounds to the nearest pixel, halves away from zero: 25 at scale 1.5 is 37.5 and becomes 38.
    // Each length is rounded by itself, so a sum of scaled lengths can differ slightly from the
    // scaled sum.
    into.*member = static_cast<int>(std::lround(at_100 * scale));
  }
}

Rgb parse_rgb(const std::string& hex) {
  // Seven characters with a leading "#" are required before the digit pairs at 1, 3 and 5 are
  // read: "#1A2B3C" gives 26, 43, 60.
  if (hex.size() != 7 || hex[0] != '#') throw std::invalid_argument("skin colour " + hex);
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)); };
  return Rgb{byte(1), byte(3), byte(5)};
}

}  // namespace

std::string_view skin_name(SkinId id) {
  switch (id) {
    case SkinId::v39_light: return "v39_light";
    case SkinId::v4_dark: return "v4_dark";
    case SkinId::v4_light: return "v4_light";
  }
  // Reached only by a value outside the enumeration, which is then treated as the first skin.
  return "v39_light";
}

bool skin_from_name(std::string_view name, SkinId& out) {
  // Compares against skin_name(), so the two directions share one spelling. `out` is left
  // untouched when no name matches.
  for (const SkinId id : {SkinId::v39_light, SkinId::v4_dark, SkinId::v4_light}) {
    if (skin_name(id) == name) {
      out = id;
      return true;
    }
  }
  return false;
}

ClientSkin client_skin(SkinId id, double scale, InputHeight input) {
  // The negated range test also refuses NaN, which would pass a plain "below 0.5 or above 4"
  // check.
  if (!(scale >= 0.5 && scale <= 4.0)) throw std::invalid_argument("skin scale out of range");
  const json& skins = table().at("skins");
  const std::string name(skin_name(id));
  ClientSkin skin;
  skin.id = id;
  skin.scale = scale;
  skin.outlined_box = skins.at(name).at("client").get<std::string>() != "3.9";
  read_lengths(section(skins, name, "geometry"), skin.px, scale, kGeometry);
  read_lengths(section(skins, name, "text_px"), skin.text_px, scale, kText);
  const json& colours = section(skins, name, "colours");
  for (const auto& [key, member] : kColours) {
    // Text on outgoing bubbles is the normal text unless the skin says otherwise.
    const char* from = colours.contains(key) ? key : "text";
    // The fallback serves whichever key is absent, so "text" is the one colour a section must
    // have; without it at() throws as soon as a colour needs it.
    skin.colours.*member = parse_rgb(colours.at(from).at("rgb").get<std::string>());
  }
  // From here on input_h is the height in use, and input_area() needs no knowledge of the choice.
  // A skin with no short height keeps its normal one.
  if (input == InputHeight::short_ && skin.px.input_h_short > 0) skin.px.input_h = skin.px.input_h_short;
  return skin;
}

int ClientSkin::row_at(int x, int y) const {
  // Points above the first row must be refused before the division, which truncates towards zero:
  // with a pitch of 64, one pixel above would give -1 / 64 = 0, the first row. The pitch test
  // prevents a division by zero. There is no upper limit, so the caller compares the result with
  // its number of rows.
  if (x < px.sidebar_w || x >= pane_left() || y < px.first_row_top || px.row_pitch <= 0) return -1;
  return (y - px.first_row_top) / px.row_pitch;
}

Rect ClientSkin::input_area(int width, int height) const {
  const int top = outlined_box ? height - px.box_top_from_bottom : height - px.input_h;
  // In a window shorter than the input area the top is held at 0 instead of going negative.
  return Rect{pane_left(), std::max(0, top), width, height};
}

Rect ClientSkin::text_area(int width, int height) const {
  const Rect area = input_area(width, height);
  // The boxed style insets the text by half of toolbar_left inside the box's sides and ends it
  // above the tool row at the bottom. The separator style uses the whole toolbar_left on both
  // sides and ends at the top of the send button. In a very small window the edges can cross,
  // leaving a rectangle that contains no point.
  if (outlined_box) {
    return Rect{pane_left() + px.box_left + px.toolbar_left / 2, area.top + px.text_top,
                width - px.box_from_right - px.toolbar_left / 2, height - px.tool_row_from_bottom};
  }
  return Rect{pane_left() + px.toolbar_left, area.top + px.text_top, width - px.toolbar_left,
              height - px.send_from_bottom - px.send_h};
}

Rect ClientSkin::send_button(int width, int height) const {
  // Anchored to the bottom right corner: in a window 800 wide, with send_from_right 20 and send_w
  // 80, the button spans x from 700 to 780.
  const int right = width - px.send_from_right;
  const int bottom = height - px.send_from_bottom;
  return Rect{right - px.send_w, bottom - px.send_h, right, bottom};
}

Rect ClientSkin::history(int width, int height) const {
  // Starts one pixel below the header line and ends exactly where input_area() begins, so the two
  // never overlap while the window is tall enough for both.
  return Rect{pane_left(), px.header_line + 1, width, input_area(width, height).top};
}

}  // namespace quelora::platform::sim
