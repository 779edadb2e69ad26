// Arranging the widgets for the current client size: the notebook and the log area share
// extra height equally; every row keeps its fixed captions and gives the rest to entries.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "panel/win32/control_ids.h"
#include "panel/win32/panel_window.h"
#include "panel/win32/widgets.h"

namespace quelora::panel::win32 {
namespace {

// Heights and gaps in pixels at 96 DPI.
constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kRowHeight = 26;
constexpr int kButtonHeight = 28;
constexpr int kGroupTop = 20;  // room for a group box's caption
constexpr int kStripHeight = 72;
// Two of these lines must fit inside the strip: 72 - 20 for the caption - 6 at the bottom leaves
// 46, and the lines take 42.
constexpr int kStatusLineHeight = 21;
// This and kLogNatural are starting heights, not minimums: layout_widgets() adds half of the
// surplus to each, or takes half of the shortfall from each.
constexpr int kNotebookNatural = 330;
constexpr int kLogNatural = 190;

// Computes positions afresh from the client size, the DPI and the measured texts, and keeps no
// geometry between passes. The controls must already be registered in gui, and a changed text
// needs a new pass, because button and label widths are read from the live controls. Tab methods
// work in their page's coordinates; the strip, the log area and the notebook use the main
// window's.
struct Layout {
  QueloraBotGUI& gui;

  // MulDiv rounds to the nearest pixel, so px(a) + px(b) can differ from px(a + b): at 120 DPI
  // px(26) + px(6) is 33 + 8 = 41, while px(32) is 40. Positions that must agree need the same
  // expression on both sides.
  int px(int dip) const { return MulDiv(dip, static_cast<int>(gui.dpi), 96); }
  // Coordinates are relative to the control's parent. Negative sizes, which the subtractions below
  // produce in a small window, become zero. The final FALSE suppresses repainting, so the public
  // functions redraw once after the moves.
  void place(int id, int x, int y, int w, int h) const {
    MoveWindow(gui.at(id), x, y, std::max(0, w), std::max(0, h), FALSE);
  }
  int button_width(int id) const { return text_width(gui.window, gui.fonts.normal, get_text(gui.at(id))) + px(18); }
  // `font` must be the one the control was created with, or the measured width will not match the
  // drawn text.
  int label_width(int id, HFONT font) const { return text_width(gui.window, font, get_text(gui.at(id))) + px(6); }

  // Buttons right-aligned ending at `right`; returns the left edge of the first.
  int buttons_right(std::initializer_list<int> ids, int right, int y) const {
    int x = right;
    // Walks the list backwards, so the last id lands at the right edge and the list reads as the
    // buttons appear from left to right.
    for (auto it = std::rbegin(ids); it != std::rend(ids); ++it) {
      const int w = button_width(*it);
      x -= w;
      place(*it, x, y, w, px(kButtonHeight));
      x -= px(kGap);
    }
    // The loop also subtracts a gap after the leftmost button, and this adds it back. With right =
    // 500, widths 80 and 100 and a gap of 6, the buttons start at 314 and 400, x ends at 308 and
    // the result is 314.
    return x + px(kGap);
  }

  void status_strip() const {
    RECT client{};
    GetClientRect(gui.window, &client);
    const int width = client.right;
    const int top = px(4);
    place(ids::grp_status, px(kMargin), top, width - 2 * px(kMargin), px(kStripHeight));
    const int inner_top = top + px(kGroupTop);
    const int inner_h = px(kStripHeight) - px(kGroupTop) - px(6);
    // Buttons go first because their widths follow their texts and the status lines get what
    // remains. At 96 DPI the inner height is 46, so a 28 pixel button starts (46 - 28) / 2 = 9
    // below the inner top.
    const int buttons_left = buttons_right({ids::btn_start, ids::btn_stop, ids::btn_hide_wx, ids::btn_restart},
                                           width - px(kMargin + 10), inner_top + (inner_h - px(kButtonHeight)) / 2);
    // The two status lines one above the other, each with the whole width left of the
    // buttons: side by side they cut off the version and the process ID.
    const int left = px(kMargin + 10);
    const int space = buttons_left - px(kGap) - left;
    place(ids::lbl_wx_status, left, inner_top, space, px(kStatusLineHeight));
    place(ids::lbl_bot_status, left, inner_top + px(kStatusLineHeight), space, px(kStatusLineHeight));
  }

  // Rows of a caption (`chars` average characters), an entry and a right-hand item; the
  // entries end at one edge, returned, and the right-hand items start after it.
  struct CaptionRow {
    // caption, entry and right_item are control ids. chars is a count that char_width() turns into
    // pixels, while right_width is in pixels already.
    int caption;
    int chars;
    int entry;
    int right_item;
    int right_width;
  };
  int caption_rows(std::initializer_list<CaptionRow> rows, int x, int y, int w) const {
    int right_column = 0;
    for (const auto& row : rows) right_column = std::max(right_column, row.right_width);
    // The widest right-hand item sets the column for all rows. With x = 18, w = 700, a widest item
    // of 200 and a gap of 6, entries end at 512 and right-hand items start at 518.
    const int entry_end = x + w - right_column - px(kGap);
    for (const auto& row : rows) {
      // Caption width comes from the row's own count, so rows with different counts start their
      // entries at different places; only the right edge is shared.
      const int caption_w = char_width(gui.window, gui.fonts.normal, row.chars);
      place(row.caption, x, y, caption_w, px(kRowHeight));
      // The entry is inset by one unit above and below, which centres it in the row. y is a copy,
      // so the caller's position does not advance.
      place(row.entry, x + caption_w, y + px(1), entry_end - x - caption_w, px(kRowHeight - 2));
      place(row.right_item, entry_end + px(kGap), y, row.right_width, px(kRowHeight));
      y += px(kRowHeight + 4);
    }
    return entry_end;
  }

  void engine_tab(int w, int h) const {
    int y = px(kMargin);
    const int x = px(kMargin);
    const int inner = w - 2 * x;
    const int caption_w = label_width(ids::lbl_engine_caption, gui.fonts.bold);
    place(ids::lbl_engine_caption, x, y, caption_w, px(22));
    place(ids::lbl_engine_name, x + caption_w + px(kGap), y, inner - caption_w - px(kGap), px(22));
    y += px(22 + kGap);

    // Room for the caption, three rows and a bottom pad: 20 + 3 * 30 + 6 = 116 at 96 DPI. The 3
    // must match the number of rows handed to caption_rows().
    const int api_h = px(kGroupTop) + 3 * px(kRowHeight + 4) + px(6);
    place(ids::grp_openai, x, y, inner, api_h);
    const int gx = x + px(10);
    const int gw = inner - px(20);
    const int rows_y = y + px(kGroupTop);
    // The model field gets only a provisional place here. It is moved again below, once entry_end
    // is known, to make room for the fetch button.
    const int entry_end = caption_rows(
        {{ids::lbl_api_base, 15, ids::ent_api_base, ids::lbl_api_base_hint,
          label_width(ids::lbl_api_base_hint, gui.fonts.small)},
         {ids::lbl_api_key, 15, ids::ent_api_key, ids::btn_show_key,
          char_width(gui.window, gui.fonts.normal, 6) + px(12)},
         {ids::lbl_model, 16, ids::ent_model, ids::lbl_model_hint, label_width(ids::lbl_model_hint, gui.fonts.small)}},
        gx, rows_y, gw);
    // The model field shares its row with the button that lists the service's models; its
    // height is the drop-down's, the field itself sized like the entries above it.
    const int model_y = rows_y + 2 * px(kRowHeight + 4);
    // The 16 repeats the count in the model row above; if they differed, the field would no longer
    // start where its caption ends.
    const int model_x = gx + char_width(gui.window, gui.fonts.normal, 16);
    const int fetch_w = button_width(ids::btn_fetch_models);
    // An item index of -1 addresses the combo box's selection field instead of its list items. The
    // height given to place() does not size that field, so it needs this message.
    SendMessageW(gui.at(ids::ent_model), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), px(kRowHeight - 2) - 6);
    place(ids::ent_model, model_x, model_y + px(1), entry_end - px(kGap) - fetch_w - model_x, px(300));
    // The button ends at entry_end, so field and button together line up with the entries above.
    place(ids::btn_fetch_models, entry_end - fetch_w, model_y, fetch_w, px(kRowHeight));
    y += api_h + px(kGap);

    const int format_h = px(kGroupTop) + 2 * px(kRowHeight + 4) + px(6);
    place(ids::grp_format, x, y, inner, format_h);
    int row = y + px(kGroupTop);
    // The extra 24 units leave room for the box drawn beside the text.
    const int check_w = label_width(ids::chk_prefix, gui.fonts.normal) + px(24);
    place(ids::chk_prefix, gx, row, check_w, px(kRowHeight));
    place(ids::ent_prefix, gx + check_w, row + px(1), char_width(gui.window, gui.fonts.normal, 20) + px(8),
          px(kRowHeight - 2));
    row += px(kRowHeight + 4);
    const int delay_w = label_width(ids::lbl_delay, gui.fonts.normal);
    const int spin_w = char_width(gui.window, gui.fonts.normal, 6) + px(24);
    place(ids::lbl_delay, gx, row, delay_w, px(kRowHeight));
    place(ids::spin_delay, gx + delay_w, row + px(1), spin_w, px(kRowHeight - 2));
    // Attaching the buddy makes the arrows move into the entry's right edge and narrow it. It is
    // repeated on each pass because place() has just restored the entry's full width, so the entry
    // must be placed before this line.
    SendMessageW(gui.at(ids::spin_delay_arrows), UDM_SETBUDDY, reinterpret_cast<WPARAM>(gui.at(ids::spin_delay)), 0);
    place(ids::lbl_delay_unit, gx + delay_w + spin_w + px(kGap), row,
          label_width(ids::lbl_delay_unit, gui.fonts.normal), px(kRowHeight));

    const int save_w = button_width(ids::btn_save_engine);
    // The button stays at the bottom of the page unless that would run into the format group. At
    // 96 DPI the group leads to a lowest start of 250: a page 300 high puts the button at 264, one
    // 270 high gives 234 and so uses 250.
    place(ids::btn_save_engine, w - x - save_w, std::max(y + format_h + px(kGap), h - x - px(kButtonHeight)), save_w,
          px(kButtonHeight));
  }

  void prompt_tab(int w, int h) const {
    const int x = px(kMargin);
    int y = px(kMargin);
    const int caption_w = label_width(ids::lbl_preset, gui.fonts.bold);
    const int combo_w = char_width(gui.window, gui.fonts.normal, 24) + px(24);
    place(ids::lbl_preset, x, y, caption_w, px(kRowHeight));
    // For a combo box this height includes the opened list; the closed field keeps its own height.
    place(ids::cbo_presets, x + caption_w + px(kGap), y, combo_w, px(300));
    const int hint_x = x + caption_w + combo_w + 2 * px(kGap);
    place(ids::lbl_preset_hint, hint_x, y, w - x - hint_x, px(kRowHeight));
    y += px(kRowHeight + kGap);
    // The button row is fixed to the bottom first, and the prompt box then fills the space between
    // the two rows.
    const int button_y = h - x - px(kButtonHeight);
    place(ids::txt_prompt, x, y, w - 2 * x, button_y - px(kGap) - y);
    const int save_w = button_width(ids::btn_save_prompt);
    place(ids::btn_save_prompt, w - x - save_w, button_y, save_w, px(kButtonHeight));
  }

  // The first five parameters are control ids. The entry row hangs from the frame's bottom and the
  // list takes the height between it and the caption. With y = 0 and h = 200 at 96 DPI, the row
  // starts at 162 and the list runs from 20 for 136 pixels.
  void list_frame(int group, int list, int entry, int add, int del, int x, int y, int w, int h) const {
    place(group, x, y, w, h);
    const int inner_x = x + px(10);
    const int inner_w = w - px(20);
    const int entry_y = y + h - px(10) - px(kButtonHeight);
    place(list, inner_x, y + px(kGroupTop), inner_w, entry_y - px(kGap) - (y + px(kGroupTop)));
    const int buttons_left = buttons_right({add, del}, inner_x + inner_w, entry_y);
    place(entry, inner_x, entry_y + px(1), buttons_left - px(kGap) - inner_x, px(kButtonHeight - 2));
  }

  void whitelist_tab(int w, int h) const {
    const int x = px(kMargin);
    int y = px(kMargin);
    place(ids::chk_wl, x, y, w - 2 * x, px(kRowHeight));
    y += px(kRowHeight + kGap);
    // The right frame takes the remainder instead of a second `half`, so no pixel is lost to the
    // division: a page 701 wide at 96 DPI gives 339 on the left and 340 on the right.
    const int half = (w - 2 * x - px(kGap)) / 2;
    const int owner_h = px(kGroupTop) + 4 * px(kRowHeight + 4) + px(6);
    // The owner frame has a fixed height and the two lists absorb the change when the window is
    // resized. At 96 DPI a page 300 high leaves them 300 - 8 - 40 - 146 - 6 = 100.
    const int frame_h = h - x - y - owner_h - px(kGap);
    list_frame(ids::grp_wl, ids::listbox_wl, ids::ent_add_wl, ids::btn_add_wl, ids::btn_del_wl, x, y, half, frame_h);
    list_frame(ids::grp_bl, ids::listbox_bl, ids::ent_add_bl, ids::btn_add_bl, ids::btn_del_bl, x + half + px(kGap), y,
               w - 2 * x - half - px(kGap), frame_h);
    owner_frame(x, y + frame_h + px(kGap), w - 2 * x, owner_h);
  }

  // Caption, a short number entry and its unit with a hint, one row per setting.
  void owner_frame(int x, int y, int w, int h) const {
    place(ids::grp_owner, x, y, w, h);
    // Columns are caption, entry and hint. The four rows must agree with the 4 in
    // whitelist_tab()'s owner_h.
    const int rows[][3] = {{ids::lbl_owner_quiet, ids::ent_owner_quiet, ids::lbl_owner_quiet_hint},
                           {ids::lbl_owner_wait, ids::ent_owner_wait, ids::lbl_owner_wait_hint},
                           {ids::lbl_away, ids::ent_away, ids::lbl_away_hint},
                           {ids::lbl_takeover, ids::ent_takeover, ids::lbl_takeover_hint}};
    int caption_w = 0;
    // The widest caption sets the width for all four, so the number entries form one column.
    for (const auto& row : rows) caption_w = std::max(caption_w, label_width(row[0], gui.fonts.normal));
    const int entry_w = char_width(gui.window, gui.fonts.normal, 6) + px(8);
    const int gx = x + px(10);
    int row_y = y + px(kGroupTop);
    for (const auto& row : rows) {
      place(row[0], gx, row_y, caption_w, px(kRowHeight));
      place(row[1], gx + caption_w, row_y + px(1), entry_w, px(kRowHeight - 2));
      // The hint runs to the frame's inner right edge; a text too long for that is cut with an
      // ellipsis by the label style.
      const int hint_x = gx + caption_w + entry_w + px(kGap);
      place(row[2], hint_x, row_y, x + w - px(10) - hint_x, px(kRowHeight));
      row_y += px(kRowHeight + 4);
    }
  }

  void sandbox_tab(int w, int h) const {
    const int x = px(kMargin);
    int y = px(kMargin);
    place(ids::lbl_test_title, x, y, w - 2 * x, px(22));
    y += px(22 + kGap);
    const int sender_caption = label_width(ids::lbl_test_sender, gui.fonts.normal);
    const int sender_w = char_width(gui.window, gui.fonts.normal, 14) + px(8);
    const int msg_caption = label_width(ids::lbl_test_msg, gui.fonts.normal);
    const int run_w = button_width(ids::btn_run_test);
    int cx = x;
    place(ids::lbl_test_sender, cx, y, sender_caption, px(kButtonHeight));
    cx += sender_caption;
    place(ids::ent_test_sender, cx, y + px(1), sender_w, px(kButtonHeight - 2));
    cx += sender_w + px(kGap);
    place(ids::lbl_test_msg, cx, y, msg_caption, px(kButtonHeight));
    cx += msg_caption;
    // The message entry is the only flexible item in this row: it takes what is left between its
    // caption and the run button.
    place(ids::ent_test_msg, cx, y + px(1), w - x - run_w - px(kGap) - cx, px(kButtonHeight - 2));
    place(ids::btn_run_test, w - x - run_w, y, run_w, px(kButtonHeight));
    y += px(kButtonHeight + kGap);
    place(ids::lbl_test_out, x, y, w - 2 * x, px(20));
    y += px(20 + 2);
    // The output box fills the page down to the bottom margin, so it takes any change in page
    // height.
    place(ids::txt_test_out, x, y, w - 2 * x, h - x - y);
  }

  // Two frames: the quiet rows (caption, a short entry, a hint) and the memory's check box and
  // clear button, each with its hint; the save button under them.
  void quiet_tab(int w, int /*h*/) const {
    // Nothing here depends on the page height: the frames stack from the top and the save button
    // follows them. At 96 DPI the content ends at 8 + 86 + 6 + 90 + 6 + 28 = 224.
    const int x = px(kMargin);
    int y = px(kMargin);
    const int frame_w = w - 2 * x;
    const int gx = x + px(10);
    const int quiet_h = px(kGroupTop) + 2 * px(kRowHeight + 4) + px(6);
    place(ids::grp_quiet, x, y, frame_w, quiet_h);
    const int rows[][3] = {{ids::lbl_quiet_hours, ids::ent_quiet_hours, ids::lbl_quiet_hours_hint},
                           {ids::lbl_stale, ids::ent_stale, ids::lbl_stale_hint}};
    int caption_w = 0;
    for (const auto& row : rows) caption_w = std::max(caption_w, label_width(row[0], gui.fonts.normal));
    // Widths pair with `rows` by index. The hours entry holds a list of time ranges and gets 26
    // characters, while the minutes entry needs only 6.
    const int entry_widths[] = {char_width(gui.window, gui.fonts.normal, 26) + px(8),
                                char_width(gui.window, gui.fonts.normal, 6) + px(8)};
    int row_y = y + px(kGroupTop);
    for (int i = 0; i < 2; ++i) {
      place(rows[i][0], gx, row_y, caption_w, px(kRowHeight));
      place(rows[i][1], gx + caption_w, row_y + px(1), entry_widths[i], px(kRowHeight - 2));
      const int hint_x = gx + caption_w + entry_widths[i] + px(kGap);
      place(rows[i][2], hint_x, row_y, x + frame_w - px(10) - hint_x, px(kRowHeight));
      row_y += px(kRowHeight + 4);
    }
    y += quiet_h + px(kGap);
    // These rows use the button height, not the row height, because the second one holds a button.
    const int memory_h = px(kGroupTop) + 2 * px(kButtonHeight + 4) + px(6);
    place(ids::grp_memory, x, y, frame_w, memory_h);
    row_y = y + px(kGroupTop);
    const int check_w = label_width(ids::chk_remember, gui.fonts.normal) + px(20);
    place(ids::chk_remember, gx, row_y, check_w, px(kButtonHeight));
    place(ids::lbl_remember_hint, gx + check_w + px(kGap), row_y, x + frame_w - px(10) - (gx + check_w + px(kGap)),
          px(kButtonHeight));
    row_y += px(kButtonHeight + 4);
    const int clear_w = button_width(ids::btn_clear_memory);
    place(ids::btn_clear_memory, gx, row_y, clear_w, px(kButtonHeight));
    place(ids::lbl_clear_memory_hint, gx + clear_w + px(kGap), row_y, x + frame_w - px(10) - (gx + clear_w + px(kGap)),
          px(kButtonHeight));
    y += memory_h + px(kGap);
    buttons_right({ids::btn_save_quiet}, x + frame_w, y);
  }

  void log_area(int width, int top, int height) const {
    const int x = px(kMargin);
    place(ids::grp_log, x, top, width - 2 * x, height);
    const int inner_x = x + px(10);
    const int inner_right = width - x - px(10);
    const int bar_y = top + px(kGroupTop);
    const int buttons_left =
        buttons_right({ids::btn_shortcut, ids::btn_open_log, ids::btn_clear_log}, inner_right, bar_y);
    // The daemon's life options sit left of the buttons; the caption takes what is left.
    int checks_left = buttons_left - px(kGap);
    // Placement runs from right to left, so the first id in this list ends up nearest the buttons.
    for (int id : {ids::chk_autostart, ids::chk_restart_on_exit}) {
      const int w = label_width(id, gui.fonts.normal) + px(20);
      checks_left -= w;
      place(id, checks_left, bar_y, w, px(kButtonHeight));
      checks_left -= px(kGap);
    }
    place(ids::lbl_log_caption, inner_x, bar_y, checks_left - inner_x, px(kButtonHeight));
    const int log_y = bar_y + px(kButtonHeight + 4);
    // The log box ends 8 units above the frame's bottom edge and takes whatever height the bar
    // leaves.
    place(ids::txt_log, inner_x, log_y, inner_right - inner_x, top + height - px(8) - log_y);
  }

  void notebook(int width, int top, int height) const {
    HWND tabs = gui.at(ids::notebook);
    const int x = px(kMargin);
    place(ids::notebook, x, top, width - 2 * x, height);
    // The rectangle is in the main window's coordinates. TabCtrl_AdjustRect with FALSE shrinks it
    // from the whole control to the area below the tabs, and the pages can use the result directly
    // because they are children of the same window.
    RECT display{x, top, width - x, top + height};
    TabCtrl_AdjustRect(tabs, FALSE, &display);
    const int w = display.right - display.left;
    const int h = display.bottom - display.top;
    // Hidden pages are sized as well, so show_page() can switch tabs without a new layout.
    for (HWND page : gui.pages) MoveWindow(page, display.left, display.top, w, h, FALSE);
    engine_tab(w, h);
    prompt_tab(w, h);
    whitelist_tab(w, h);
    sandbox_tab(w, h);
    quiet_tab(w, h);
  }
};

}  // namespace

// A lighter pass for changed status texts: update_ui_state() calls it so that a poll result does
// not rearrange the notebook and the log.
void layout_status_strip(QueloraBotGUI& gui) {
  Layout{gui}.status_strip();
  RECT strip{};
  GetWindowRect(gui.at(ids::grp_status), &strip);
  // GetWindowRect returns screen coordinates. Mapping from a null window with a count of 2
  // converts both corners of the rectangle to the client coordinates RedrawWindow expects.
  MapWindowPoints(nullptr, gui.window, reinterpret_cast<POINT*>(&strip), 2);
  RedrawWindow(gui.window, &strip, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void layout_widgets(QueloraBotGUI& gui) {
  RECT client{};
  GetClientRect(gui.window, &client);
  const Layout layout{gui};
  const int width = client.right;
  layout.status_strip();
  const int top = layout.px(4 + kStripHeight + kGap);
  // Height shared by notebook and log, without the gap between them and the bottom margin. A
  // client 700 high at 96 DPI gives 700 - 82 - 14 = 604.
  const int available = client.bottom - top - layout.px(kGap + kMargin);
  const int natural = layout.px(kNotebookNatural + kLogNatural);
  // With 604 available and 520 natural, each part gains 42: 372 for the notebook and 232 for the
  // log. In a smaller window the difference is negative and both shrink: 464 available gives 302
  // and 162.
  const int notebook_h = layout.px(kNotebookNatural) + (available - natural) / 2;
  layout.notebook(width, top, notebook_h);
  // The log receives the remainder, so an odd pixel from the halving is not lost.
  layout.log_area(width, top + notebook_h + layout.px(kGap), available - notebook_h);
  // One redraw of the window and its children stands in for the repaints that the individual moves
  // suppressed.
  RedrawWindow(gui.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace quelora::panel::win32
