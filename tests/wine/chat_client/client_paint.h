// GDI painting of the test chat client: icon bar, session list, header, history, input area.
#pragma once

#include <windows.h>

#include "tests/wine/chat_client/client_layout.h"
#include "tests/wine/chat_client/scenario.h"

namespace quelora::testclient {

struct Fonts {
  HFONT text = nullptr;   // names and messages
  HFONT small = nullptr;  // previews and times
  HFONT title = nullptr;  // header title
  HFONT badge = nullptr;  // unread counts
};

Fonts create_fonts();
void delete_fonts(Fonts& fonts);

inline constexpr COLORREF kPaneColour = RGB(0xF5, 0xF5, 0xF5);

// Paints everything except the input box's edit control.
void paint_client(HDC dc, const ClientLayout& layout, const Scenario& scenario, const Fonts& fonts);

}  // namespace quelora::testclient
