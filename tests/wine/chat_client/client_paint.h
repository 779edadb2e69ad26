// GDI painting of the test chat client: icon bar, session list, header, history, input area.
// Every length, colour and text size comes from the skin measured on real captures
// (platform/sim/client_skin.h), at the skin's scale; the session list keeps its width.
#pragma once

#include <windows.h>

#include "platform/sim/client_skin.h"
#include "tests/wine/chat_client/scenario.h"

namespace quelora::testclient {

using platform::sim::ClientSkin;

// GDI fonts whose characters are the skin's text sizes.
struct Fonts {
  HFONT name = nullptr;     // session rows' names
  HFONT preview = nullptr;  // session rows' last messages
  HFONT title = nullptr;    // the open conversation's name in the header
  HFONT body = nullptr;     // bubbles and the input box
  HFONT small = nullptr;    // search field, send button, badge numbers
};

Fonts create_fonts(const ClientSkin& skin);
void delete_fonts(Fonts& fonts);

COLORREF colour_ref(platform::sim::Rgb rgb);

// Paints everything except the input box's edit control, on a client area of width x height.
void paint_client(HDC dc, const ClientSkin& skin, int width, int height, const Scenario& scenario, const Fonts& fonts);

}  // namespace quelora::testclient
