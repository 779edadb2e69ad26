/*
 * Moves text and state between UTF-8 strings and native controls, which hold UTF-16. Reads size a
 * buffer from the control's reported length, trim it and convert to UTF-8; writes convert the
 * other way. Multi-line text also has its line ends translated, so callers work with LF alone.
 * Nothing is cached here: the controls hold the state.
 */
#include "panel/win32/widgets.h"

#include "platform/win32/wide_text.h"

namespace quelora::panel::win32 {

using platform::win32::to_utf8;
using platform::win32::to_wide;

namespace {

// Expects bare LF: an existing CR LF would become CR CR LF. Working on bytes is sound because
// UTF-8 never uses the LF byte inside a longer character.
std::string lf_to_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Drops a CR only when LF follows, so "a\r\nb\rc" becomes "a\nb\rc".
std::string crlf_to_lf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

HWND create_control(HWND parent, const wchar_t* window_class, const std::string& text, DWORD style, int id,
                    HFONT font, DWORD ex_style) {
  // Position and size are placeholders until layout. For a child window the menu argument carries
  // the control id.
  HWND control = CreateWindowExW(ex_style, window_class, to_wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                                 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

std::string get_text(HWND control) {
  const int length = GetWindowTextLengthW(control);
  // One extra unit holds the terminator: "abc" needs 4. The reported length may exceed the real
  // one, so the count actually copied decides the final size, and 0 yields an empty string.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return to_utf8(text);
}

void set_text(HWND control, const std::string& utf8) { SetWindowTextW(control, to_wide(utf8).c_str()); }

std::string get_multiline_text(HWND edit) { return crlf_to_lf(get_text(edit)); }

// Going through LF first keeps text that already has CR LF from gaining a second CR.
void set_multiline_text(HWND edit, const std::string& utf8) { set_text(edit, lf_to_crlf(crlf_to_lf(utf8))); }

void append_multiline_text(HWND edit, const std::string& utf8) {
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(edit));
  // An empty selection at the end turns the replacement into an insertion. It also discards
  // whatever the user had selected.
  SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(to_wide(lf_to_crlf(utf8)).c_str()));
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

int text_width(HWND any, HFONT font, const std::string& utf8) {
  const std::wstring text = to_wide(utf8);
  HDC dc = GetDC(any);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The former font goes back before the DC is released, so the caller's font is not left selected
  // in it.
  SelectObject(dc, old);
  ReleaseDC(any, dc);
  return size.cx;
}

int char_width(HWND any, HFONT font, int count) { return text_width(any, font, "0") * count; }

bool is_checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void set_checked(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

std::vector<std::string> list_rows(HWND listbox) {
  std::vector<std::string> rows;
  const auto count = SendMessageW(listbox, LB_GETCOUNT, 0, 0);
  // A failed count is -1, so the loop does not run. A row whose length cannot be read still adds
  // an empty string, keeping positions equal to list box indices, as delete_selected needs.
  for (LRESULT i = 0; i < count; ++i) {
    const auto length = SendMessageW(listbox, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring row(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    SendMessageW(listbox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row.data()));
    row.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    rows.push_back(to_utf8(row));
  }
  return rows;
}

void show_notice(HWND owner, const Notice& notice) {
  UINT icon = MB_ICONINFORMATION;
  if (notice.icon == NoticeIcon::warning) icon = MB_ICONWARNING;
  if (notice.icon == NoticeIcon::error) icon = MB_ICONERROR;
  MessageBoxW(owner, to_wide(notice.text).c_str(), to_wide(notice.title).c_str(), MB_OK | icon);
}

}  // namespace quelora::panel::win32
