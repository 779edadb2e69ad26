/*
 * Captures a window or a part of the screen as an RGB image. Both methods build a CaptureSurface,
 * draw into its memory bitmap and let read turn the bits into an Image. paint_window reports
 * failure with nullopt, while copy_screen still returns an image of the area's size.
 */
#include "platform/win32/screen_capture.h"

#include <windows.h>

#include <algorithm>

namespace quelora::platform::win32 {
namespace {

// The device contexts and bitmap of one capture, released in reverse order on every path.
struct CaptureSurface {
  HWND window = nullptr;  // owner of `source`; nullptr for the screen
  HDC source = nullptr;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;

  // Takes over source_dc. previous is set only when every step worked, which is why ready() looks
  // at it alone.
  CaptureSurface(HWND owner, HDC source_dc, int width, int height) : window(owner), source(source_dc) {
    if (source == nullptr) return;
    memory = CreateCompatibleDC(source);
    bitmap = CreateCompatibleBitmap(source, width, height);
    if (memory != nullptr && bitmap != nullptr) previous = SelectObject(memory, bitmap);
  }
  ~CaptureSurface() {
    // A bitmap cannot be deleted while it is selected, so the old one goes back first. After read,
    // previous is null and this is skipped.
    if (previous != nullptr) SelectObject(memory, previous);
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    if (source != nullptr) ReleaseDC(window, source);
  }
  CaptureSurface(const CaptureSurface&) = delete;
  CaptureSurface& operator=(const CaptureSurface&) = delete;

  bool ready() const { return previous != nullptr; }

  // Top-down 32-bit BGRA rows to RGB. The bitmap is deselected first, as GetDIBits wants;
  // a failed read leaves the zero-filled buffer, a black frame.
  Image read(int width, int height) {
    // Needs ready() to be true, and makes it false: a surface can be read once.
    SelectObject(memory, previous);
    previous = nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows; a positive one would turn the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4, 0);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bgra.data(), &info, DIB_RGB_COLORS);
    Image image(width, height);
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
      // Bytes 10 20 30 255 become 30 20 10; the fourth is dropped. Rows of 32-bit pixels have no
      // padding, so one running index covers the whole image.
      image.rgb[i * 3] = bgra[i * 4 + 2];
      image.rgb[i * 3 + 1] = bgra[i * 4 + 1];
      image.rgb[i * 3 + 2] = bgra[i * 4];
    }
    return image;
  }
};

}  // namespace

std::optional<Image> Win32ScreenCapture::paint_window(WindowHandle w, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  HWND hwnd = reinterpret_cast<HWND>(w);
  CaptureSurface surface(hwnd, GetWindowDC(hwnd), width, height);
  if (!surface.ready()) return std::nullopt;
  // The first flag also asks for content drawn through DirectX; where that call is refused, the
  // plain one is tried.
  const bool painted =
      PrintWindow(hwnd, surface.memory, PW_RENDERFULLCONTENT) != FALSE || PrintWindow(hwnd, surface.memory, 0) != FALSE;
  if (!painted) return std::nullopt;
  return surface.read(width, height);
}

Image Win32ScreenCapture::copy_screen(const Rect& area) {
  if (area.empty()) return Image();
  CaptureSurface surface(nullptr, GetDC(nullptr), area.width(), area.height());
  if (!surface.ready()) return Image(area.width(), area.height());
  PatBlt(surface.memory, 0, 0, area.width(), area.height(), BLACKNESS);
  // Only the part on the primary display is copied; the rest stays black.
  const int left = std::max(area.left, 0);
  const int top = std::max(area.top, 0);
  const int right = std::min(area.right, GetSystemMetrics(SM_CXSCREEN));
  const int bottom = std::min(area.bottom, GetSystemMetrics(SM_CYSCREEN));
  if (right > left && bottom > top) {
    // On a 1920x1080 display, an area from (-100, 50) to (300, 250) copies 300x200 pixels from (0,
    // 50) to (100, 0) in the 400x200 bitmap.
    BitBlt(surface.memory, left - area.left, top - area.top, right - left, bottom - top, surface.source, left, top,
           SRCCOPY);
  }
  return surface.read(area.width(), area.height());
}

}  // namespace quelora::platform::win32
