#include "platform/sim/sim_chat_scene.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/sim/sim_chat_client.h"

namespace quelora::platform::sim {

namespace {

constexpr int kNamePx = 14;
constexpr int kSmallPx = 12;
constexpr int kLineStep = 22;     // between the lines of one bubble
constexpr int kBubblePad = 10;    // above the first and below the last line
constexpr int kBubbleGap = 16;    // between bubbles
constexpr Rgb kOwnAvatar{100, 100, 180};
constexpr Rgb kIcon{130, 130, 130};
constexpr Rgb kSearchBox{219, 217, 216};
constexpr Rgb kButton{233, 233, 233};
constexpr Rgb kWhite{255, 255, 255};
// Neither green nor red by the readers' pixel tests.
constexpr std::array<Rgb, 5> kAvatars{{{91, 142, 204}, {160, 120, 190}, {120, 120, 120}, {204, 160, 90}, {80, 170, 190}}};

// Three- and four-byte characters (CJK, full-width forms, emoji) are drawn wide.
int char_width(const std::string& cp, int font_px) { return cp.size() >= 3 ? font_px : font_px / 2; }

// Greedy line breaking at `max_width`; "\n" always breaks.
std::vector<std::string> wrap(const std::string& text, int font_px, int max_width) {
  std::vector<std::string> lines(1);
  int width = 0;
  for (const std::string& cp : split_code_points(text)) {
    if (cp == "\n") {
      lines.emplace_back();
      width = 0;
      continue;
    }
    const int w = char_width(cp, font_px);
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
  int width = char_width("…", font_px);
  for (const std::string& cp : split_code_points(text)) {
    width += char_width(cp, font_px);
    if (width > max_width) break;
    out += cp;
  }
  return out + "…";
}

class SceneBuilder {
 public:
  SceneBuilder(const SimChatClient& client, const SimChatGeometry& g) : client_(client), g_(g) {}

  SimChatScene build() {
    icon_bar();
    session_list();
    chat_pane();
    std::stable_sort(scene_.lines.begin(), scene_.lines.end(), [](const SimTextLine& a, const SimTextLine& b) {
      return a.box.top != b.box.top ? a.box.top < b.box.top : a.box.left < b.box.left;
    });
    return std::move(scene_);
  }

 private:
  void block(Rect area, Rgb colour, bool disc = false) { scene_.blocks.push_back({area, colour, disc}); }

  // A dark (or grey) block per character, and the line for the OCR. Each character has a
  // shade of its own, so that two texts of one width still differ in pixels, as glyphs do.
  void text(int x, int y, const std::string& s, int font_px, Rgb colour = colours::text) {
    if (s.empty()) return;
    int right = x;
    for (const std::string& cp : split_code_points(s)) {
      const int w = char_width(cp, font_px);
      block({right, y, right + w, y + font_px}, character_shade(colour, cp));
      right += w;
    }
    scene_.lines.push_back({Rect{x, y, right, y + font_px}, s});
  }

  static Rgb character_shade(Rgb colour, const std::string& cp) {
    unsigned hash = 0;
    for (const char c : cp) hash = hash * 31 + static_cast<unsigned char>(c);
    const auto darker = [&](std::uint8_t v) { return static_cast<std::uint8_t>(v > 15 ? v - hash % 16 : v); };
    return Rgb{darker(colour.r), darker(colour.g), darker(colour.b)};
  }

  void icon_bar() {
    block({0, 0, g_.sidebar_w, g_.height}, colours::icon_bar);
    const int x = (g_.sidebar_w - 36) / 2;
    block({x, 30, x + 36, 66}, kOwnAvatar);
    for (int i = 0; i < 4; ++i) block({x + 7, 100 + 50 * i, x + 29, 122 + 50 * i}, kIcon);
  }

  void session_list() {
    block({g_.sidebar_w, 0, g_.chat_start_x, g_.height}, colours::session_list);
    block({g_.chat_start_x - 1, 0, g_.chat_start_x, g_.height}, colours::separator);
    block({g_.sidebar_w + 12, 25, g_.chat_start_x - 45, 50}, kSearchBox);
    text(g_.sidebar_w + 40, 31, "搜索", kSmallPx, colours::grey_text);
    const auto& contacts = client_.contacts();
    const std::optional<std::string> open = client_.open_conversation();
    for (std::size_t i = 0; i < contacts.size() && i < g_.visible_rows(); ++i) {
      session_row(i, contacts[i], open == contacts[i].name);
    }
  }

  void session_row(std::size_t index, const SimContact& contact, bool selected) {
    const int top = g_.row_top(index);
    const int left = g_.sidebar_w;
    if (selected) {
      const Rgb fill = client_.style().green_selection ? colours::selected_green : colours::selected_grey;
      block({left, top, g_.chat_start_x - 1, top + SimChatGeometry::row_h}, fill);
    }
    block({left + 12, top + 12, left + 52, top + 52}, avatar_colour(contact.name));
    const int name_x = left + 62;
    text(name_x, top + 13, fit(contact.name, kNamePx, g_.chat_start_x - 12 - name_x), kNamePx);
    if (contact.unread > 0) {
      // The badge sits on the avatar's top-right corner, just left of the name.
      const int cx = left + 52;
      const int cy = top + 9;
      block({cx - 8, cy - 8, cx + 9, cy + 9}, colours::badge_red, true);
      block({cx - 2, cy - 4, cx + 3, cy + 5}, kWhite);
    }
  }

  void chat_pane() {
    block({g_.chat_start_x, g_.header_h - 1, g_.width, g_.header_h}, colours::separator);
    const int input_top = g_.height - g_.input_h;
    if (client_.style().input_separator) block({g_.chat_start_x, input_top, g_.width, input_top + 1}, colours::separator);
    for (int i = 0; i < 4; ++i) {
      const int x = g_.chat_start_x + 20 + 36 * i;
      block({x, input_top + 10, x + 20, input_top + 30}, kIcon);
    }
    block({g_.width - 110, g_.height - 45, g_.width - 20, g_.height - 15}, kButton);
    text(g_.width - 88, g_.height - 36, "发送(S)", kSmallPx, colours::grey_text);
    const std::optional<std::string> open = client_.open_conversation();
    if (!open) return;
    text(g_.chat_start_x + 20, g_.header_h / 2 - 7, *open, kNamePx);
    const std::string draft = wrap(client_.draft(), kNamePx, g_.width - g_.chat_start_x - 40).front();
    text(g_.chat_start_x + 20, input_top + 45, draft, kNamePx);
    history(*open);
  }

  // Laid out from the bottom up; what no longer fits under the header is scrolled away.
  void history(const std::string& name) {
    const std::vector<SimMessage>& messages = client_.history(name);
    int bottom = g_.height - g_.input_h - kBubbleGap;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
      const std::optional<int> top =
          it->kind == SimMessage::Kind::system ? system_row(*it, bottom) : bubble(*it, name, bottom);
      if (!top) break;
      bottom = *top - kBubbleGap;
    }
  }

  // The row's top, or nothing when it does not fit.
  std::optional<int> system_row(const SimMessage& message, int bottom) {
    const int top = bottom - 24;
    if (top < g_.header_h + 8) return std::nullopt;
    const std::string line = wrap(message.text, kSmallPx, pane_width() - 40).front();
    text(g_.chat_start_x + (pane_width() - text_width(line, kSmallPx)) / 2, top + 6, line, kSmallPx,
         colours::grey_text);
    return top;
  }

  std::optional<int> bubble(const SimMessage& message, const std::string& name, int bottom) {
    const std::vector<std::string> lines = wrap(message.text, kNamePx, std::max(60, pane_width() * 45 / 100));
    const int top = bottom - static_cast<int>(lines.size()) * kLineStep - (2 * kBubblePad - kLineStep + kNamePx);
    if (top < g_.header_h + 8) return std::nullopt;
    int text_w = 0;
    for (const std::string& line : lines) text_w = std::max(text_w, text_width(line, kNamePx));
    const bool incoming = message.kind == SimMessage::Kind::incoming;
    const int bubble_left = incoming ? g_.chat_start_x + 66 : g_.width - 66 - (text_w + 24);
    if (incoming) {
      block({g_.chat_start_x + 20, top, g_.chat_start_x + 56, top + 36}, avatar_colour(name));
    } else {
      block({g_.width - 56, top, g_.width - 20, top + 36}, kOwnAvatar);
    }
    block({bubble_left, top, bubble_left + text_w + 24, bottom},
          incoming ? colours::incoming_bubble : colours::outgoing_bubble);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text(bubble_left + 12, top + kBubblePad + static_cast<int>(i) * kLineStep, lines[i], kNamePx);
    }
    return top;
  }

  int pane_width() const { return g_.width - g_.chat_start_x; }

  Rgb avatar_colour(const std::string& name) const {
    std::size_t sum = 0;
    for (const char c : name) sum += static_cast<unsigned char>(c);
    return kAvatars[sum % kAvatars.size()];
  }

  const SimChatClient& client_;
  const SimChatGeometry& g_;
  SimChatScene scene_;
};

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
      std::memcpy(image.pixel(left, y), image.pixel(left, top), static_cast<std::size_t>(right - left) * 3);
      continue;
    }
    for (int x = left; x < right; ++x) {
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

std::size_t SimChatGeometry::visible_rows() const {
  const int fit = (height - row_top(0)) / row_h;
  return fit > 0 ? static_cast<std::size_t>(fit) : 0;
}

SimChatGeometry chat_geometry(int width, int height) {
  SimChatGeometry g;
  g.width = width;
  g.height = height;
  g.sidebar_w = std::max(55, static_cast<int>(0.055 * width));
  g.chat_start_x = std::max(320, static_cast<int>(0.285 * width));
  g.header_h = std::max(85, static_cast<int>(0.11 * height));
  g.input_h = std::clamp(static_cast<int>(0.16 * height), 140, 220);
  return g;
}

SimChatScene compose_chat_scene(const SimChatClient& client, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const SimChatGeometry g = chat_geometry(width, height);
  return SceneBuilder(client, g).build();
}

Image render_scene(const SimChatScene& scene, int width, int height) {
  Image image(width, height);
  fill(image, {{0, 0, width, height}, colours::chat_background});
  for (const SimBlock& block : scene.blocks) fill(image, block);
  return image;
}

std::vector<std::string> split_code_points(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

int text_width(const std::string& utf8, int font_px) {
  int width = 0;
  for (const std::string& cp : split_code_points(utf8)) width += char_width(cp, font_px);
  return width;
}

}  // namespace quelora::platform::sim
