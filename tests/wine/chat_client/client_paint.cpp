#include "tests/wine/chat_client/client_paint.h"

#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace quelora::testclient {
namespace {

using platform::win32::to_wide;

constexpr COLORREF kIconBar = RGB(0x2E, 0x2E, 0x2E);
constexpr COLORREF kListColour = RGB(0xE9, 0xE9, 0xE9);
constexpr COLORREF kSearchBox = RGB(0xDB, 0xD9, 0xD8);
constexpr COLORREF kOpenRow = RGB(0x95, 0xEC, 0x69);
constexpr COLORREF kTextColour = RGB(0x19, 0x19, 0x19);
constexpr COLORREF kGreyText = RGB(0x99, 0x99, 0x99);
constexpr COLORREF kLine = RGB(0xE0, 0xE0, 0xE0);
constexpr COLORREF kBadge = RGB(0xFA, 0x51, 0x51);
constexpr COLORREF kOutgoing = RGB(0x95, 0xEC, 0x69);
constexpr COLORREF kIncoming = RGB(0xFF, 0xFF, 0xFF);
// Avatars avoid red and green so that they never look like a badge or a bubble.
constexpr COLORREF kAvatars[] = {RGB(0x6F, 0x8F, 0xAF), RGB(0x8A, 0x7F, 0xB0), RGB(0xB0, 0x8D, 0x6F),
                                 RGB(0x7F, 0x8C, 0x8D), RGB(0x4A, 0x6F, 0xA5)};

constexpr int kLineHeight = 20;
constexpr int kBubblePadX = 10;
constexpr int kBubblePadY = 9;
constexpr int kBubbleGap = 16;
constexpr int kChatAvatar = 36;

HFONT make_font(int pixel_height, int weight) {
  return CreateFontW(-pixel_height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void disc(HDC dc, int cx, int cy, int radius, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

void rounded(HDC dc, const RECT& r, int corner, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  RoundRect(dc, r.left, r.top, r.right + 1, r.bottom + 1, corner, corner);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

void text(HDC dc, const std::wstring& s, RECT r, HFONT font, COLORREF colour, UINT format) {
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, colour);
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_NOPREFIX | DT_SINGLELINE);
  SelectObject(dc, old);
}

COLORREF avatar_colour(const std::string& name) {
  unsigned sum = 0;
  for (unsigned char c : name) sum = sum * 31 + c;
  return kAvatars[sum % (sizeof(kAvatars) / sizeof(kAvatars[0]))];
}

void paint_icon_bar(HDC dc, const ClientLayout& l) {
  fill(dc, RECT{0, 0, l.sidebar_w, l.height}, kIconBar);
  const int inset = (l.sidebar_w - 34) / 2;
  fill(dc, RECT{inset, 30, inset + 34, 64}, RGB(0x6F, 0x8F, 0xAF));
  for (int i = 0; i < 4; ++i) {
    const int top = 100 + i * 50;
    fill(dc, RECT{inset + 7, top, inset + 27, top + 20}, RGB(0x8A, 0x8A, 0x8A));
  }
}

void paint_badge(HDC dc, int cx, int cy, int count, const Fonts& fonts) {
  disc(dc, cx, cy, 9, kBadge);
  const std::wstring label = count > 99 ? L"99+" : std::to_wstring(count);
  text(dc, label, RECT{cx - 12, cy - 9, cx + 13, cy + 10}, fonts.badge, RGB(0xFF, 0xFF, 0xFF), DT_CENTER | DT_VCENTER);
}

void paint_row(HDC dc, const ClientLayout& l, const Conversation& c, int top, bool open, const Fonts& fonts) {
  if (open) fill(dc, RECT{l.sidebar_w, top, l.chat_start_x, top + kRowHeight}, kOpenRow);
  const int avatar_left = l.sidebar_w + kAvatarInset;
  const int avatar_top = top + kAvatarInset;
  fill(dc, RECT{avatar_left, avatar_top, avatar_left + kAvatarSize, avatar_top + kAvatarSize}, avatar_colour(c.name));
  const int text_left = avatar_left + kAvatarSize + 12;
  const int right = l.chat_start_x - 12;
  text(dc, L"21:30", RECT{right - 50, top + 13, right, top + 30}, fonts.small, kGreyText, DT_RIGHT);
  text(dc, to_wide(c.name), RECT{text_left, top + 11, right - 56, top + 32}, fonts.text, kTextColour, DT_END_ELLIPSIS);
  if (!c.messages.empty()) {
    text(dc, to_wide(c.messages.back().text), RECT{text_left, top + 35, right, top + 54}, fonts.small, kGreyText,
         DT_END_ELLIPSIS);
  }
  if (c.unread > 0) paint_badge(dc, avatar_left + kAvatarSize - 1, avatar_top + 1, c.unread, fonts);
}

void paint_session_list(HDC dc, const ClientLayout& l, const Scenario& s, const Fonts& fonts) {
  fill(dc, RECT{l.sidebar_w, 0, l.chat_start_x, l.height}, kListColour);
  const int search_top = (l.header_h - 28) / 2;
  const RECT search{l.sidebar_w + 12, search_top, l.chat_start_x - 12, search_top + 28};
  rounded(dc, search, 6, kSearchBox);
  text(dc, L"搜索", RECT{search.left + 12, search.top, search.right, search.bottom}, fonts.small, kGreyText,
       DT_VCENTER);
  for (std::size_t i = 0; i < s.conversations.size(); ++i) {
    const int top = row_top(l, static_cast<int>(i));
    if (top >= l.height) break;
    paint_row(dc, l, s.conversations[i], top, static_cast<int>(i) == s.open, fonts);
  }
  fill(dc, RECT{l.chat_start_x - 1, 0, l.chat_start_x, l.height}, kLine);
}

// Breaks a message into lines that fit a width, never splitting a surrogate pair.
std::vector<std::wstring> wrap(HDC dc, const std::wstring& s, int max_width) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    int fit = 0;
    SIZE size{};
    const int remaining = static_cast<int>(s.size() - start);
    GetTextExtentExPointW(dc, s.c_str() + start, remaining, max_width, &fit, nullptr, &size);
    std::size_t take = fit > 0 ? static_cast<std::size_t>(fit) : 1;
    if (take < s.size() - start && IS_HIGH_SURROGATE(s[start + take - 1])) take = take > 1 ? take - 1 : 2;
    lines.push_back(s.substr(start, take));
    start += take;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

int widest(HDC dc, const std::vector<std::wstring>& lines) {
  int width = 0;
  for (const auto& line : lines) {
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    width = std::max<int>(width, size.cx);
  }
  return width;
}

// Draws one bubble whose bottom edge is at `bottom`; returns its top edge.
int paint_bubble(HDC dc, const ClientLayout& l, const Message& m, int bottom, const Fonts& fonts) {
  HGDIOBJ old = SelectObject(dc, fonts.text);
  const int pane_w = l.width - l.chat_start_x;
  const auto lines = wrap(dc, to_wide(m.text), pane_w * 45 / 100);
  const int w = widest(dc, lines) + 2 * kBubblePadX;
  const int h = static_cast<int>(lines.size()) * kLineHeight + 2 * kBubblePadY;
  const int top = bottom - h;
  const int avatar_x = m.outgoing ? l.width - 20 - kChatAvatar : l.chat_start_x + 20;
  const int left = m.outgoing ? avatar_x - 10 - w : avatar_x + kChatAvatar + 10;
  fill(dc, RECT{avatar_x, top, avatar_x + kChatAvatar, top + kChatAvatar},
       m.outgoing ? RGB(0x7F, 0x8C, 0x8D) : RGB(0x6F, 0x8F, 0xAF));
  rounded(dc, RECT{left, top, left + w, bottom}, 8, m.outgoing ? kOutgoing : kIncoming);
  SetTextColor(dc, kTextColour);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int y = top + kBubblePadY + static_cast<int>(i) * kLineHeight;
    RECT r{left + kBubblePadX, y, left + w, y + kLineHeight};
    DrawTextW(dc, lines[i].c_str(), static_cast<int>(lines[i].size()), &r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  }
  SelectObject(dc, old);
  return top;
}

void paint_chat_pane(HDC dc, const ClientLayout& l, const Scenario& s, const Fonts& fonts) {
  fill(dc, RECT{l.chat_start_x, 0, l.width, l.height}, kPaneColour);
  fill(dc, RECT{l.chat_start_x, l.header_h - 1, l.width, l.header_h}, kLine);
  fill(dc, RECT{l.chat_start_x, l.height - l.input_h, l.width, l.height - l.input_h + 1}, kLine);
  for (int i = 0; i < 5; ++i) {
    const int left = l.chat_start_x + 20 + i * 34;
    const int top = l.height - l.input_h + 10;
    fill(dc, RECT{left, top, left + 18, top + 18}, RGB(0xC8, 0xC8, 0xC8));
  }
  if (s.open < 0) return;
  const Conversation& c = s.conversations[s.open];
  text(dc, to_wide(c.name), RECT{l.chat_start_x + 24, 0, l.width - 120, l.header_h - 1}, fonts.title, kTextColour,
       DT_VCENTER | DT_END_ELLIPSIS);
  // The newest message sits just above the input area; older ones stack upwards.
  const int history_top = l.header_h + 8;
  const HRGN clip = CreateRectRgn(l.chat_start_x, l.header_h, l.width, l.height - l.input_h);
  SelectClipRgn(dc, clip);
  int bottom = l.height - l.input_h - 14;
  for (auto m = c.messages.rbegin(); m != c.messages.rend() && bottom > history_top; ++m) {
    bottom = paint_bubble(dc, l, *m, bottom, fonts) - kBubbleGap;
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

}  // namespace

Fonts create_fonts() {
  return Fonts{make_font(14, FW_NORMAL), make_font(12, FW_NORMAL), make_font(16, FW_NORMAL), make_font(10, FW_BOLD)};
}

void delete_fonts(Fonts& fonts) {
  for (HFONT* f : {&fonts.text, &fonts.small, &fonts.title, &fonts.badge}) {
    if (*f != nullptr) DeleteObject(*f);
    *f = nullptr;
  }
}

void paint_client(HDC dc, const ClientLayout& layout, const Scenario& scenario, const Fonts& fonts) {
  SetBkMode(dc, TRANSPARENT);
  paint_icon_bar(dc, layout);
  paint_session_list(dc, layout, scenario, fonts);
  paint_chat_pane(dc, layout, scenario, fonts);
}

}  // namespace quelora::testclient
