/*
 * Draws the whole chat window with GDI from a skin's measurements and colours and a scenario's
 * conversations. paint_client builds a short-lived Painter, which fills the pane colour first and
 * then paints the icon bar, the session list and the chat pane over it; later drawing covers
 * earlier drawing, so the order matters. Fonts come from create_fonts, have to live through the
 * painting and are released by delete_fonts. Helpers that select an object into the device context
 * put the old one back before they return.
 */
#include "tests/wine/chat_client/client_paint.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace quelora::testclient {
namespace {

using platform::sim::Rgb;
using platform::win32::to_wide;

// Decorations the table does not measure: neither red nor green, so that the daemon never
// takes them for a badge, a selection or a bubble.
constexpr COLORREF kOwnAvatar = RGB(100, 100, 180);
constexpr COLORREF kDecorIcon = RGB(130, 130, 130);
// avatar_colour takes its modulus from this table's length, so a colour can be added here alone,
// though that changes which name gets which colour.
constexpr COLORREF kAvatars[] = {RGB(91, 142, 204), RGB(160, 120, 190), RGB(120, 120, 120), RGB(204, 160, 90),
                                 RGB(80, 170, 190)};

// The negative height asks for that character height rather than cell height, which matches how
// the skin measures text. Greyscale smoothing avoids the coloured fringes of subpixel rendering.
// The caller owns the font.
HFONT make_font(int pixel_height, int weight) {
  return CreateFontW(-pixel_height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
}

// FillRect leaves out the right and bottom edges, so rectangles that share an edge value meet
// without overlapping.
void fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A filled shape without an outline: an ellipse, or a rectangle with rounded corners.
void shape(HDC dc, const RECT& r, int corner, COLORREF colour, bool ellipse) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  // Without the null pen the current pen would draw an outline. It is a stock object, so it is not
  // deleted.
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  if (ellipse) {
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
  } else {
    // RoundRect takes the full width and height of the corner ellipse, hence twice the radius.
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 2 * corner, 2 * corner);
  }
  // The brush has to be out of the device context before it is deleted; GDI does not delete a
  // selected object properly.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

int text_width(HDC dc, HFONT font, const std::wstring& s) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
  SelectObject(dc, old);
  return size.cx;
}

// One line of text whose characters fill the band from `y` to `y + px` (the skin measures where
// text's characters stand, not where a font's cell begins), cut with "…" past `max_width`;
// DT_CENTER centres it within `max_width`.
void text(HDC dc, const std::wstring& s, int x, int y, int px, int max_width, HFONT font, COLORREF colour,
          UINT align = DT_LEFT) {
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, colour);
  // A width of at least 1 keeps the rectangle from turning inside out when the caller has no room
  // left.
  RECT r{x, y, x + std::max(1, max_width), y + px};
  // The font's cell can be taller than the band: DT_VCENTER centres it there and DT_NOCLIP lets it
  // stick out at both ends. DT_NOPREFIX draws "&" as it is instead of underlining the next letter.
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r,
            align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}

// Sums the name's bytes, so a name has the same colour in the session list and beside its bubbles.
// "ab" gives 97 + 98 = 195, and 195 % 5 = 0 picks the first colour.
COLORREF avatar_colour(const std::string& name) {
  unsigned sum = 0;
  for (unsigned char c : name) sum += c;
  return kAvatars[sum % (sizeof(kAvatars) / sizeof(kAvatars[0]))];
}

// Breaks a message into lines that fit a width: at every line break, and greedily within a
// paragraph, never splitting a surrogate pair.
std::vector<std::wstring> wrap(HDC dc, HFONT font, const std::wstring& s, int max_width) {
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<std::wstring> lines;
  std::size_t paragraph = 0;
  // "<=" gives an empty text, or one ending in a line break, an empty last line: "a\n" becomes "a"
  // and "". The result thus has at least one line, which session_row and bubble rely on.
  while (paragraph <= s.size()) {
    std::size_t end = s.find(L'\n', paragraph);
    if (end == std::wstring::npos) end = s.size();
    std::wstring part = s.substr(paragraph, end - paragraph);
    // Drops the CR of a CRLF break, which would otherwise be measured and drawn.
    if (!part.empty() && part.back() == L'\r') part.pop_back();
    if (part.empty()) lines.emplace_back();
    for (std::size_t start = 0; start < part.size();) {
      int fit = 0;
      SIZE size{};
      GetTextExtentExPointW(dc, part.c_str() + start, static_cast<int>(part.size() - start), max_width, &fit, nullptr,
                            &size);
      // Takes at least one unit even when the width fits none, or the loop would not advance.
      std::size_t take = fit > 0 ? static_cast<std::size_t>(fit) : 1;
      // If the cut falls between the halves of a surrogate pair, the high half moves to the next
      // line (5 units become 4); when it is the sole unit taken, its low half comes along (1
      // becomes 2).
      if (start + take < part.size() && IS_HIGH_SURROGATE(part[start + take - 1])) take = take > 1 ? take - 1 : 2;
      lines.push_back(part.substr(start, take));
      start += take;
    }
    paragraph = end + 1;
  }
  SelectObject(dc, old);
  return lines;
}

// Holds references to the skin, scenario and fonts, so it must not outlive them; it is meant for
// one paint.
class Painter {
 public:
  Painter(HDC dc, const ClientSkin& skin, int width, int height, const Scenario& scenario, const Fonts& fonts)
      : dc_(dc), skin_(skin), w_(width), h_(height), scenario_(scenario), fonts_(fonts) {}

  void paint() {
    // Text is drawn over rows, bubbles and badges, and an opaque background would put a box behind
    // it.
    SetBkMode(dc_, TRANSPARENT);
    fill(dc_, RECT{0, 0, w_, h_}, c(skin_.colours.pane));
    icon_bar();
    session_list();
    chat_pane();
  }

 private:
  const platform::sim::ClientSkinGeometry& px() const { return skin_.px; }
  const platform::sim::ClientSkinText& text_px() const { return skin_.text_px; }
  static COLORREF c(Rgb rgb) { return colour_ref(rgb); }
  // Rounds to the nearest pixel for positive values: 34 at scale 1.25 is 42.5, plus 0.5 gives 43.
  int scaled(int px_at_100) const { return static_cast<int>(px_at_100 * skin_.scale + 0.5); }
  int pane() const { return skin_.pane_left(); }

  void icon_bar() {
    fill(dc_, RECT{0, 0, px().sidebar_w, h_}, c(skin_.colours.icon_bar));
    const int size = scaled(34);
    const int x = (px().sidebar_w - size) / 2;
    fill(dc_, RECT{x, scaled(30), x + size, scaled(30) + size}, kOwnAvatar);
    const int icon = scaled(20);
    for (int i = 0; i < 4; ++i) {
      // Scales the summed offset, not its parts, so rounding errors do not add up from icon to
      // icon.
      const int top = scaled(90 + 44 * i);
      fill(dc_, RECT{x + (size - icon) / 2, top, x + (size + icon) / 2, top + icon}, kDecorIcon);
    }
  }

  void session_list() {
    const int left = px().sidebar_w;
    fill(dc_, RECT{left, 0, pane(), h_}, c(skin_.colours.list));
    // The border is the list's last pixel column; session_row ends its selection one pixel short
    // to leave it visible.
    fill(dc_, RECT{pane() - 1, 0, pane(), h_}, c(skin_.colours.list_border));
    const RECT search{left + px().avatar_left, px().search_top, pane() - px().avatar_left,
                      px().search_top + px().search_h};
    fill(dc_, search, c(skin_.colours.search));
    const int label_x = search.left + scaled(28);
    text(dc_, L"搜索", label_x, search.top + (px().search_h - text_px().small) / 2, text_px().small,
         search.right - label_x, fonts_.small, c(skin_.colours.grey_text));
    for (std::size_t i = 0; i < scenario_.conversations.size(); ++i) {
      const int row = static_cast<int>(i);
      // Stops at the first row that starts below the window; a row cut by the bottom edge is still
      // drawn.
      if (skin_.row_top(row) >= h_) break;
      // A negative open index matches no row, so nothing is highlighted.
      session_row(row, scenario_.conversations[i], row == scenario_.open);
    }
  }

  void session_row(int index, const Conversation& conversation, bool selected) {
    const int top = skin_.row_top(index);
    const int left = px().sidebar_w;
    if (selected) fill(dc_, RECT{left, top, pane() - 1, top + px().row_pitch}, c(skin_.colours.selected));
    const int avatar_x = left + px().avatar_left;
    const int avatar_y = top + px().avatar_top;
    fill(dc_, RECT{avatar_x, avatar_y, avatar_x + px().avatar, avatar_y + px().avatar},
         avatar_colour(conversation.name));
    const int name_x = left + px().name_left;
    const int right = pane() - px().avatar_left;
    text(dc_, to_wide(conversation.name), name_x, top + px().name_top, text_px().name, right - name_x, fonts_.name,
         c(selected ? skin_.colours.selected_text : skin_.colours.text));
    if (!conversation.messages.empty()) {
      // The huge width rules out wrapping in practice, so front() is the last message's text up to
      // its first line break; text() then shortens it to the row.
      const std::wstring last = wrap(dc_, fonts_.preview, to_wide(conversation.messages.back().text), 1 << 20).front();
      text(dc_, last, name_x, top + px().preview_top, text_px().preview, right - name_x, fonts_.preview,
           c(selected ? skin_.colours.selected_text : skin_.colours.grey_text));
    }
    // Comes after the avatar, because the badge is centred on its corner and overlaps it.
    if (conversation.unread > 0) badge(avatar_x + px().avatar, avatar_y, conversation.unread);
  }

  // On the avatar's top-right corner: 3.9 shows a plain dot, 4.x numbers its disc.
  void badge(int cx, int cy, int count) {
    // The bounds span 2r + 1 pixels, which puts cx and cy in the middle.
    const int r = px().badge_r;
    shape(dc_, RECT{cx - r, cy - r, cx + r + 1, cy + r + 1}, 0, c(skin_.colours.badge), true);
    if (!skin_.outlined_box) return;
    // Counts up to 99 are written out; from 100 on the disc shows "…".
    const std::wstring label = count > 99 ? L"…" : std::to_wstring(count);
    text(dc_, label, cx - r, cy - r, 2 * r + 1, 2 * r + 1, fonts_.small, RGB(0xFF, 0xFF, 0xFF), DT_CENTER);
  }

  void chat_pane() {
    fill(dc_, RECT{pane(), px().header_line, w_, px().header_line + 1}, c(skin_.colours.header_line));
    header_buttons();
    if (skin_.outlined_box) {
      outlined_input_box();
    } else {
      separated_input_area();
    }
    // With no conversation open, the header line, buttons and input area are still there, but no
    // title or messages. From here on the index must be below the number of conversations.
    if (scenario_.open < 0) return;
    const Conversation& open = scenario_.conversations[scenario_.open];
    const int title_x = pane() + px().title_left;
    // Ends the title a small gap before the button area, so a long name is cut with "…" instead of
    // running under the buttons.
    const int title_right = w_ - px().buttons_from_right - scaled(8);
    text(dc_, to_wide(open.name), title_x, px().title_top, text_px().title, title_right - title_x, fonts_.title,
         c(skin_.colours.text));
    history(open);
  }

  void header_buttons() {
    const int icon = scaled(16);
    // Centres the icons on the title's text band.
    const int top = px().title_top + (text_px().title - icon) / 2;
    for (int i = 0; i < 3; ++i) {
      const int left = w_ - px().buttons_from_right + scaled(8) + i * scaled(36);
      fill(dc_, RECT{left, top, left + icon, top + icon}, c(skin_.colours.tool_icon));
    }
  }

  // Shared by both input styles, which differ in where the row stands.
  void tool_row(int top) {
    for (int i = 0; i < 5; ++i) {
      const int left = pane() + px().toolbar_left + i * px().toolbar_pitch;
      fill(dc_, RECT{left, top, left + px().toolbar_icon, top + px().toolbar_icon}, c(skin_.colours.tool_icon));
    }
  }

  // 3.9: a separator line over the area, the tool row under it, a send button at the bottom.
  void separated_input_area() {
    const Rect area = skin_.input_area(w_, h_);
    fill(dc_, RECT{area.left, area.top, area.right, area.bottom}, c(skin_.colours.input_bg));
    // Drawn after the background, whose first pixel row it covers.
    fill(dc_, RECT{area.left, area.top, area.right, area.top + 1}, c(skin_.colours.separator));
    tool_row(area.top + px().toolbar_top);
    const Rect send = skin_.send_button(w_, h_);
    fill(dc_, RECT{send.left, send.top, send.right, send.bottom}, c(skin_.colours.send_button));
    text(dc_, L"发送(S)", send.left, send.top + (send.height() - text_px().small) / 2, text_px().small, send.width(),
         fonts_.small, c(skin_.colours.send_text), DT_CENTER);
  }

  // 4.x: a one-pixel outline, typed text under its top, tools and the send icon along its bottom.
  void outlined_input_box() {
    // Top and bottom are measured from the window's bottom and the right edge from its right, so
    // the box keeps its height and stretches with the width.
    const RECT box{pane() + px().box_left, h_ - px().box_top_from_bottom, w_ - px().box_from_right,
                   h_ - px().box_bottom_from_bottom};
    // The outline is what remains of this fill once the inner one, a pixel smaller on each side,
    // covers the rest.
    fill(dc_, box, c(skin_.colours.separator));
    fill(dc_, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, c(skin_.colours.input_bg));
    tool_row(h_ - px().tool_row_from_bottom);
    const Rect send = skin_.send_button(w_, h_);
    fill(dc_, RECT{send.left, send.top, send.right, send.bottom}, c(skin_.colours.send_text));
  }

  // From the bottom up; a message that no longer fits under the header is scrolled away.
  void history(const Conversation& open) {
    const Rect band = skin_.history(w_, h_);
    // Starts with the newest message, one gap above the bottom of the band.
    int bottom = band.bottom - px().bubble_gap;
    for (auto m = open.messages.rbegin(); m != open.messages.rend(); ++m) {
      const std::optional<int> top = bubble(*m, open.name, bottom, band.top);
      // Stops at the first message that does not fit, even if an older, shorter one would, so the
      // history shown has no holes.
      if (!top) break;
      bottom = *top - px().bubble_gap;
    }
  }

  // The bubble's top, or nothing when it does not fit. Lines wrap where the bubble would pass
  // the other side's bubble edge.
  std::optional<int> bubble(const Message& message, const std::string& name, int bottom, int band_top) {
    const int font_px = text_px().body;
    // The lower limit keeps a usable wrap width in a narrow window, where the subtraction could go
    // to zero or below.
    const int max_text_w =
        std::max(scaled(60), w_ - pane() - px().bubble_left - px().bubble_from_right - 2 * px().bubble_pad_x);
    const std::vector<std::wstring> lines = wrap(dc_, fonts_.body, to_wide(message.text), max_text_w);
    // The first line takes the full line height and a further one adds a step: with 40 and 20,
    // three lines give 80. lines has at least one entry, so the subtraction cannot wrap round.
    const int height = px().bubble_line_h + static_cast<int>(lines.size() - 1) * px().bubble_line_step;
    const int top = bottom - height;
    // Checked before anything is drawn, so a message that does not fit leaves no trace.
    if (top < band_top) return std::nullopt;
    int text_w = 0;
    for (const std::wstring& line : lines) text_w = std::max(text_w, text_width(dc_, fonts_.body, line));
    const bool incoming = !message.outgoing;
    const int bubble_w = text_w + 2 * px().bubble_pad_x;
    // Incoming bubbles have a fixed left edge; outgoing ones have a fixed right edge and grow
    // leftwards with their text.
    const int left = incoming ? pane() + px().bubble_left : w_ - px().bubble_from_right - bubble_w;
    const int avatar_left = incoming ? pane() + px().chat_avatar_left : w_ - px().chat_avatar_left - px().chat_avatar;
    fill(dc_, RECT{avatar_left, top, avatar_left + px().chat_avatar, top + px().chat_avatar},
         incoming ? avatar_colour(name) : kOwnAvatar);
    shape(dc_, RECT{left, top, left + bubble_w, bottom}, px().bubble_radius,
          c(incoming ? skin_.colours.bubble_in : skin_.colours.bubble_out), false);
    // Centres the characters in the first line's height: 40 with a 16-pixel font starts the text
    // 12 pixels down.
    const int first_line = top + (px().bubble_line_h - font_px) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The extra pixel keeps the widest line, which measures exactly text_w, from being cut with
      // "…".
      text(dc_, lines[i], left + px().bubble_pad_x, first_line + static_cast<int>(i) * px().bubble_line_step, font_px,
           text_w + 1, fonts_.body, c(incoming ? skin_.colours.text : skin_.colours.out_text));
    }
    return top;
  }

  HDC dc_;
  const ClientSkin& skin_;
  const int w_;
  const int h_;
  const Scenario& scenario_;
  const Fonts& fonts_;
};

}  // namespace

// COLORREF stores red in the lowest byte: (1, 2, 3) becomes 0x00030201.
COLORREF colour_ref(Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }

// The fonts are given by position, so their order has to match the members of Fonts. Release them
// with delete_fonts.
Fonts create_fonts(const ClientSkin& skin) {
  const auto& t = skin.text_px;
  return Fonts{make_font(t.name, FW_NORMAL), make_font(t.preview, FW_NORMAL), make_font(t.title, FW_NORMAL),
               make_font(t.body, FW_NORMAL), make_font(t.small, FW_NORMAL)};
}

// Clears the handles, so a second call does nothing. The fonts must not be selected into a device
// context at this point.
void delete_fonts(Fonts& fonts) {
  for (HFONT* f : {&fonts.name, &fonts.preview, &fonts.title, &fonts.body, &fonts.small}) {
    if (*f != nullptr) DeleteObject(*f);
    *f = nullptr;
  }
}

// The Painter is a temporary that ends with this statement, so its references need to hold just
// for this call. The text colour and background mode it sets stay in the device context.
void paint_client(HDC dc, const ClientSkin& skin, int width, int height, const Scenario& scenario, const Fonts& fonts) {
  Painter(dc, skin, width, height, scenario, fonts).paint();
}

}  // namespace quelora::testclient
