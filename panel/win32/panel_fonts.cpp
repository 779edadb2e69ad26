// The panel's fonts at the window's DPI: "Microsoft YaHei" for the interface, "Consolas"
// for the log.
#include "panel/win32/panel_window.h"

namespace quelora::panel::win32 {
namespace {

HFONT make_font(UINT dpi, int points, int weight, const wchar_t* face) {
  return CreateFontW(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face);
}

}  // namespace

void create_fonts(QueloraBotGUI& gui) {
  gui.fonts.normal = make_font(gui.dpi, 9, FW_NORMAL, L"Microsoft YaHei");
  gui.fonts.bold = make_font(gui.dpi, 9, FW_BOLD, L"Microsoft YaHei");
  gui.fonts.small = make_font(gui.dpi, 8, FW_NORMAL, L"Microsoft YaHei");
  gui.fonts.mono = make_font(gui.dpi, 9, FW_NORMAL, L"Consolas");
}

void destroy_fonts(PanelFonts& fonts) {
  for (HFONT font : {fonts.normal, fonts.bold, fonts.small, fonts.mono}) {
    if (font) DeleteObject(font);
  }
  fonts = {};
}

}  // namespace quelora::panel::win32
