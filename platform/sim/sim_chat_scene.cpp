/*
 * Turns the state of a SimChatClient into a list of flat blocks and text lines, then paints the
 * blocks into an Image. compose_chat_scene runs a one-shot SceneBuilder, which lays out the icon
 * bar, the session list and the chat pane for one frame size, all appending to the same scene. The
 * order of those calls matters, since render_scene paints blocks in list order and a later one
 * covers an earlier one. Wrapping, cutting and drawing all measure text through char_width, so a
 * line takes exactly the width that was planned for it.
 */
#include "platform/sim/sim_chat_scene.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/sim/sim_chat_client.h"

namespace quelora::platform::sim {

namespace {

// Neither green nor red by the readers' pixel tests.
constexpr std::array<Rgb, 5> kAvatars{{{91, 142, 204}, {160, 120, 190}, {120, 120, 120}, {204, 160, 90}, {80, 170, 190}}};

// Three- and four-byte characters (CJK, full-width forms, emoji) are drawn wide.
int char_width(const std::string& cp, int font_px) { return cp.size() >= 3 ? font_px : font_px / 2; }

// Greedy line breaking at `max_width`; "\n" always breaks.
std::vector<std::string> wrap(const std::string& text, int font_px, int max_width) {
  // Starts with one empty line, so even an empty text yields a line and callers may take front()
  // without a check.
  std::vector<std::string> lines(1);
  int width = 0;
  for (const std::string& cp : split_code_points(text)) {
    if (cp == "\n") {
      lines.emplace_back();
      width = 0;
      continue;
    }
    const int w = char_width(cp, font_px);
    // The emptiness test lets a character wider than max_width stand alone on its line instead of
    // leaving blank lines before it. With a 14 px font and a width of 60, four wide characters
    // take 56 and the fifth moves to the next line.
    if (width + w > max_width && !lines.back().empty()) {
      lines.emplace_back();
      width = 0;
    }
    lines.back() += cp;
    width += w;
  }
  return lines;
}

// The text cut to `max_width`, ending in "…" when it was cut, as the session list shows names.
std::string fit(const std::string& text, int font_px, int max_width) {
  if (text_width(text, font_px) <= max_width) return text;
  std::string out;
  // Room for the ellipsis is set aside before any character is taken. At font 10 and width 35,
  // four wide characters need 40, so the count starts at 10, reaches 30 after two, and the third
  // would make 40: two characters and "…" remain.
  int width = char_width("…", font_px);
  for (const std::string& cp : split_code_points(text)) {
    width += char_width(cp, font_px);
    if (width > max_width) break;
    out += cp;
  }
  return out + "…";
}

// Collects the scene for one client and one frame size. build() moves the result out, so a builder
// serves for a single call, and the client must outlive it because both the client and its skin
// are held by reference.
class SceneBuilder {
 public:
  SceneBuilder(const SimChatClient& client, int width, int height)
      : client_(client), skin_(client.skin()), w_(width), h_(height) {}

  SimChatScene build() {
    scene_.background = skin_.colours.pane;
    icon_bar();
    session_list();
    chat_pane();
    // Lines were added area by area; this puts them in reading order, top first and then left.
    // Blocks must not be sorted, as their order decides what covers what.
    std::stable_sort(scene_.lines.begin(), scene_.lines.end(), [](const SimTextLine& a, const SimTextLine& b) {
      return a.box.top != b.box.top ? a.box.top < b.box.top : a.box.left < b.box.left;
    });
    return std::move(scene_);
  }

 private:
  const ClientSkinGeometry& px() const { return skin_.px; }
  const ClientSkinColours& colour() const { return skin_.colours; }
  // Scales a length given for 100 % and rounds to the nearest pixel: 34 at 1.25 is 42.5 and
  // becomes 43.
  int scaled(int px_at_100) const { return static_cast<int>(px_at_100 * skin_.scale + 0.5); }
  int pane() const { return skin_.pane_left(); }
  int pane_width() const { return w_ - pane(); }

  // Areas may reach past the frame, as the last visible session row can; fill clips them when
  // painting.
  void block(Rect area, Rgb colour, bool disc = false) { scene_.blocks.push_back({area, colour, disc}); }

  // A block per character, and the line for the OCR. Each character has a shade of its own,
  // so that two texts of one width still differ in pixels, as glyphs do.
  void text(int x, int y, const std::string& s, int font_px, Rgb colour) {
    // A blank line of a draft or bubble adds neither blocks nor a text line, but the caller still
    // advances by one line step.
    if (s.empty()) return;
    // Ends up at the right edge of the last character, so the published box covers exactly the
    // character blocks.
    int right = x;
    for (const std::string& cp : split_code_points(s)) {
      const int w = char_width(cp, font_px);
      block({right, y, right + w, y + font_px}, character_shade(colour, cp));
      right += w;
    }
    scene_.lines.push_back({Rect{x, y, right, y + font_px}, s});
  }

  // Light text is shaded darker, dark text lighter, so no character leaves its colour family.
  static Rgb character_shade(Rgb colour, const std::string& cp) {
    // The hash depends on the character's bytes alone, so a character has the same shade wherever
    // it is drawn in one colour. "A" is 65, which gives step 1: white text becomes 254, 254, 254
    // and black text 1, 1, 1.
    unsigned hash = 0;
    for (const char c : cp) hash = hash * 31 + static_cast<unsigned char>(c);
    const int step = static_cast<int>(hash % 16);
    // The brightness sum is compared with three times the middle value, 384. The clamps below keep
    // a channel within 0 to 255 before it is narrowed to a byte.
    const bool light = colour.r + colour.g + colour.b > 3 * 128;
    const auto shade = [&](std::uint8_t v) {
      return static_cast<std::uint8_t>(light ? std::max(0, v - step) : std::min(255, v + step));
    };
    return Rgb{shade(colour.r), shade(colour.g), shade(colour.b)};
  }

  void icon_bar() {
    block({0, 0, px().sidebar_w, h_}, colour().icon_bar);
    const int size = scaled(34);
    const int x = (px().sidebar_w - size) / 2;
    block({x, scaled(30), x + size, scaled(30) + size}, colours::own_avatar);
    const int icon = scaled(20);
    for (int i = 0; i < 4; ++i) {
      // The whole offset is scaled at once, so rounding does not add up from icon to icon: at 100
      // % the tops are 90, 134, 178 and 222. Each icon is centred under the avatar, 7 px in from
      // its left edge at that scale.
      const int top = scaled(90 + 44 * i);
      block({x + (size - icon) / 2, top, x + (size + icon) / 2, top + icon}, colours::decor_icon);
    }
  }

  void session_list() {
    const int left = px().sidebar_w;
    block({left, 0, pane(), h_}, colour().list);
    block({pane() - 1, 0, pane(), h_}, colour().list_border);
    block({left + px().avatar_left, px().search_top, pane() - px().avatar_left, px().search_top + px().search_h},
          colour().search);
    text(left + px().avatar_left + scaled(28), px().search_top + (px().search_h - skin_.text_px.small) / 2, "搜索",
         skin_.text_px.small, colour().grey_text);
    const auto& contacts = client_.contacts();
    const std::optional<std::string> open = client_.open_conversation();
    // Stops at the first row that would start below the frame. A row that starts inside it is
    // composed in full even when its lower part is cut off.
    for (std::size_t i = 0; i < contacts.size() && skin_.row_top(static_cast<int>(i)) < h_; ++i) {
      // With no conversation open the optional is empty and equals no name, so no row is selected.
      session_row(static_cast<int>(i), contacts[i], open == contacts[i].name);
    }
  }

  void session_row(int index, const SimContact& contact, bool selected) {
    const int top = skin_.row_top(index);
    const int left = px().sidebar_w;
    // Stops one pixel short of the pane so that the list's border, already drawn, stays visible.
    // It has to come before the avatar and texts, which lie on top of it.
    if (selected) block({left, top, pane() - 1, top + px().row_pitch}, colour().selected);
    const int avatar_x = left + px().avatar_left;
    const int avatar_y = top + px().avatar_top;
    block({avatar_x, avatar_y, avatar_x + px().avatar, avatar_y + px().avatar}, avatar_colour(contact.name));
    const int name_x = left + px().name_left;
    const int right = pane() - px().avatar_left;
    const Rgb name_colour = selected ? colour().selected_text : colour().text;
    text(name_x, top + px().name_top, fit(contact.name, skin_.text_px.name, right - name_x), skin_.text_px.name,
         name_colour);
    if (!contact.history.empty()) {
      // The preview shows only the first line of the newest message. The huge width leaves "\n" as
      // the practical reason to break, and fit then does the cutting, so a long line gets its
      // ellipsis.
      const std::string last = wrap(contact.history.back().text, skin_.text_px.preview, 1 << 20).front();
      text(name_x, top + px().preview_top, fit(last, skin_.text_px.preview, right - name_x), skin_.text_px.preview,
           selected ? colour().selected_text : colour().grey_text);
    }
    if (contact.unread > 0) {
      // The badge sits on the avatar's top-right corner.
      const int r = px().badge_r;
      const int cx = avatar_x + px().avatar;
      const int cy = avatar_y;
      // The extra pixel makes the area 2r + 1 wide and centres the disc on pixel (cx, cy). With r
      // = 8 it spans 17 pixels each way.
      block({cx - r, cy - r, cx + r + 1, cy + r + 1}, colour().badge, true);
      // 4.x numbers its badges; 3.9 shows plain dots.
      if (skin_.outlined_box) block({cx - r / 4, cy - r / 2, cx + r / 4 + 1, cy + r / 2 + 1}, colours::white);
    }
  }

  void chat_pane() {
    block({pane(), px().header_line, w_, px().header_line + 1}, colour().header_line);
    header_buttons();
    if (skin_.outlined_box) {
      outlined_input_box();
    } else {
      separated_input_area();
    }
    const std::optional<std::string> open = client_.open_conversation();
    // The header line, buttons and input area are drawn even with nothing open; the title, draft
    // and messages need a conversation.
    if (!open) return;
    // Leaves a gap before the first header button, which itself starts scaled(8) inside the button
    // zone, so a long title is cut before it reaches the buttons.
    const int title_right = w_ - px().buttons_from_right - scaled(8);
    text(pane() + px().title_left, px().title_top, fit(*open, skin_.text_px.title, title_right - pane() - px().title_left),
         skin_.text_px.title, colour().text);
    const Rect typing = skin_.text_area(w_, h_);
    // The box wraps its text like a bubble (same font) and keeps the caret's line in view:
    // a draft longer than the box shows its last lines.
    const std::vector<std::string> lines = wrap(client_.draft(), skin_.text_px.body, typing.width());
    const std::size_t fit = static_cast<std::size_t>(std::max(1, typing.height() / px().bubble_line_step));
    const std::size_t first = lines.size() > fit ? lines.size() - fit : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
      text(typing.left, typing.top + static_cast<int>(i - first) * px().bubble_line_step, lines[i],
           skin_.text_px.body, colour().text);
    }
    history(*open);
  }

  void header_buttons() {
    const int icon = scaled(16);
    const int top = px().title_top + (skin_.text_px.title - icon) / 2;
    for (int i = 0; i < 3; ++i) {
      const int left = w_ - px().buttons_from_right + scaled(8) + i * scaled(36);
      block({left, top, left + icon, top + icon}, colour().tool_icon);
    }
  }

  void tool_row(int top) {
    for (int i = 0; i < 5; ++i) {
      const int left = pane() + px().toolbar_left + i * px().toolbar_pitch;
      block({left, top, left + px().toolbar_icon, top + px().toolbar_icon}, colour().tool_icon);
    }
  }

  void separated_input_area() {
    const Rect area = skin_.input_area(w_, h_);
    block(area, colour().input_bg);
    // Drawn after the background, which would otherwise cover it. With the style's flag off, the
    // area differs from the pane only by its background colour.
    if (client_.style().input_separator) block({area.left, area.top, area.right, area.top + 1}, colour().separator);
    tool_row(area.top + px().toolbar_top);
    const Rect send = skin_.send_button(w_, h_);
    block(send, colour().send_button);
    const int label_w = text_width("发送(S)", skin_.text_px.small);
    text(send.left + (send.width() - label_w) / 2, send.top + (send.height() - skin_.text_px.small) / 2, "发送(S)",
         skin_.text_px.small, colour().send_text);
  }

  // The 4.x box: a one-pixel outline, typed text under its top, tools along its bottom.
  void outlined_input_box() {
    const Rect box{pane() + px().box_left, h_ - px().box_top_from_bottom, w_ - px().box_from_right,
                   h_ - px().box_bottom_from_bottom};
    // The outline is a full box in the separator colour with a second one, a pixel smaller on each
    // side, laid over it. Without the flag neither is drawn and the pane's background shows
    // through.
    if (client_.style().input_separator) {
      block(box, colour().separator);
      block({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, colour().input_bg);
    }
    tool_row(h_ - px().tool_row_from_bottom);
    block(skin_.send_button(w_, h_), colour().send_text);
  }

  // Laid out from the bottom up; what no longer fits under the header is scrolled away.
  void history(const std::string& name) {
    const std::vector<SimMessage>& messages = client_.history(name);
    const Rect band = skin_.history(w_, h_);
    // Each drawn message returns its top, and the next older one ends a gap above that. With a
    // band bottom of 400, a gap of 10 and a bubble 40 high, the newest spans 350 to 390 and the
    // next ends at 340.
    int bottom = band.bottom - px().bubble_gap;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
      const std::optional<int> top =
          it->kind == SimMessage::Kind::system ? system_row(*it, bottom, band.top) : bubble(*it, name, bottom, band.top);
      // The first message that does not fit ends the loop, even if an older, shorter one would
      // fit, so the visible messages are an unbroken run up to the newest.
      if (!top) break;
      bottom = *top - px().bubble_gap;
    }
  }

  // The row's top, or nothing when it does not fit.
  std::optional<int> system_row(const SimMessage& message, int bottom, int band_top) {
    const int font = skin_.text_px.small;
    const int top = bottom - scaled(24);
    // Tested before anything is drawn, so a row that does not fit leaves no blocks or text lines
    // behind. bubble does the same.
    if (top < band_top) return std::nullopt;
    // A system row has a fixed height for one line, so only the first wrapped line is shown.
    const std::string line = wrap(message.text, font, pane_width() - scaled(40)).front();
    const int line_w = text_width(line, font);
    const int left = pane() + (pane_width() - line_w) / 2;
    // The pill reaches 6 px (scaled) past the text on both sides. The skin with an outlined box
    // has no pill and uses grey text, since white is meant to be read on the pill.
    if (!skin_.outlined_box) block({left - scaled(6), top, left + line_w + scaled(6), bottom}, colour().time_pill);
    text(left, top + (scaled(24) - font) / 2, line, font, skin_.outlined_box ? colour().grey_text : colours::white);
    return top;
  }

  std::optional<int> bubble(const SimMessage& message, const std::string& name, int bottom, int band_top) {
    const int font = skin_.text_px.body;
    // Text may take 45 % of the pane, 270 px of 600, but never less than scaled(60), so a narrow
    // window still gets a usable line width.
    const std::vector<std::string> lines = wrap(message.text, font, std::max(scaled(60), pane_width() * 45 / 100));
    // The first line's height includes the bubble's padding; each further line adds only the line
    // step.
    const int height = px().bubble_line_h + static_cast<int>(lines.size() - 1) * px().bubble_line_step;
    const int top = bottom - height;
    if (top < band_top) return std::nullopt;
    int text_w = 0;
    for (const std::string& line : lines) text_w = std::max(text_w, text_width(line, font));
    const bool incoming = message.kind == SimMessage::Kind::incoming;
    // The bubble shrinks to its longest line. An outgoing one is placed from the right edge, so
    // its left side moves with the text while its right side stays put.
    const int bubble_w = text_w + 2 * px().bubble_pad_x;
    const int bubble_left = incoming ? pane() + px().bubble_left : w_ - px().bubble_from_right - bubble_w;
    const int avatar_left = incoming ? pane() + px().chat_avatar_left : w_ - px().chat_avatar_left - px().chat_avatar;
    block({avatar_left, top, avatar_left + px().chat_avatar, top + px().chat_avatar},
          incoming ? avatar_colour(name) : colours::own_avatar);
    block({bubble_left, top, bubble_left + bubble_w, bottom}, incoming ? colour().bubble_in : colour().bubble_out);
    const int first_line = top + (px().bubble_line_h - font) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text(bubble_left + px().bubble_pad_x, first_line + static_cast<int>(i) * px().bubble_line_step, lines[i], font,
           incoming ? colour().text : colour().out_text);
    }
    return top;
  }

  Rgb avatar_colour(const std::string& name) const {
    // The colour depends only on the bytes of the name, so a contact looks the same in the session
    // list and beside its bubbles. "Al" sums to 173, and 173 % 5 picks index 3.
    std::size_t sum = 0;
    for (const char c : name) sum += static_cast<unsigned char>(c);
    return kAvatars[sum % kAvatars.size()];
  }

  const SimChatClient& client_;
  const ClientSkin& skin_;
  const int w_;
  const int h_;
  SimChatScene scene_;
};

// Paints one block, clipped to the image. The centre and radius come from the unclipped area, so a
// disc cut by the frame edge keeps its shape. The radius is half the width, which suits square
// areas.
void fill(Image& image, const SimBlock& block) {
  const Rect& a = block.area;
  const int left = std::max(0, a.left);
  const int right = std::min(image.width, a.right);
  const int top = std::max(0, a.top);
  const int bottom = std::min(image.height, a.bottom);
  if (left >= right || top >= bottom) return;
  const double mx = (a.left + a.right) / 2.0;
  const double my = (a.top + a.bottom) / 2.0;
  const double r = a.width() / 2.0;
  for (int y = top; y < bottom; ++y) {
    // A rectangle's rows are all alike: the first is painted, the others copied from it.
    if (!block.disc && y > top) {
      // Three bytes per pixel. Discs cannot take this shortcut because their rows differ in
      // length.
      std::memcpy(image.pixel(left, y), image.pixel(left, top), static_cast<std::size_t>(right - left) * 3);
      continue;
    }
    for (int x = left; x < right; ++x) {
      // Distances are taken from pixel centres, hence the half. In a 5 by 5 disc the corner is 2
      // and 2 away: 8 exceeds 2.5 squared, 6.25, so it stays unpainted.
      const double dx = x + 0.5 - mx;
      const double dy = y + 0.5 - my;
      if (block.disc && dx * dx + dy * dy > r * r) continue;
      std::uint8_t* p = image.pixel(x, y);
      p[0] = block.colour.r;
      p[1] = block.colour.g;
      p[2] = block.colour.b;
    }
  }
}

}  // namespace

SimChatScene compose_chat_scene(const SimChatClient& client, int width, int height) {
  // A frame with no area gives an empty scene, so the layout code can count on positive sizes.
  if (width <= 0 || height <= 0) return {};
  return SceneBuilder(client, width, height).build();
}

Image render_scene(const SimChatScene& scene, int width, int height) {
  Image image(width, height);
  // The background goes first as a block over the whole frame; everything else is painted over it.
  fill(image, {{0, 0, width, height}, scene.background});
  for (const SimBlock& block : scene.blocks) fill(image, block);
  return image;
}

std::vector<std::string> split_code_points(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the length: "A" is 1 byte, "é" 2, "搜" 3, an emoji 4. Continuation
    // bytes are not checked, and substr shortens a sequence cut off at the end. As n is at least
    // 1, the loop ends on any input.
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// Adds up the same widths that text() draws. At font 12, "发送(S)" is 12 + 12 + 6 + 6 + 6 = 42. A
// "\n" counts as a narrow character, so text with several lines is wrapped before it is measured.
int text_width(const std::string& utf8, int font_px) {
  int width = 0;
  for (const std::string& cp : split_code_points(utf8)) width += char_width(cp, font_px);
  return width;
}

}  // namespace quelora::platform::sim
