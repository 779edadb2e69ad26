/*
 * Turns an image, or the part of the screen a window covers, into a PNG file. save_screenshot
 * copies the window's rectangle from the screen and passes it to write_png, which compresses the
 * rows and builds the whole file in memory before opening the output.
 */
#include "tests/wine/support/screenshot.h"

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/win32/screen_capture.h"
#include "tools/inspect/png_chunks.h"

namespace quelora::winetest {
namespace {

// Each row behind filter byte 0 (none), then zlib-compressed.
std::string compressed_rows(const Image& image) {
  // Three bytes per pixel: a row 100 pixels wide takes 300 bytes, plus one for the filter.
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  std::string raw;
  raw.reserve((row_bytes + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(image.pixel(0, y)), row_bytes);
  }
  // compressBound gives the worst-case size; compress2 then sets size to the bytes really used,
  // and the resize below drops the rest.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(size);
  return packed;
}

}  // namespace

bool write_png(const Image& image, const std::wstring& path) {
  if (image.empty()) return false;
  const std::string pixels = compressed_rows(image);
  // A zlib stream is never empty, so an empty string can only mean that compression failed.
  if (pixels.empty()) return false;
  std::string file(kPngSignature);
  append_png_chunk(file, "IHDR", png_header_data(static_cast<std::uint32_t>(image.width),
                                                 static_cast<std::uint32_t>(image.height), 8, 2));  // 8-bit RGB
  append_png_chunk(file, "IDAT", pixels);
  append_png_chunk(file, "IEND", {});
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  // A failed open shows here too, since it leaves the stream in a failed state.
  return static_cast<bool>(out);
}

bool save_screenshot(HWND window, const std::wstring& path) {
  RECT r{};
  if (!GetWindowRect(window, &r)) return false;
  return write_png(platform::win32::Win32ScreenCapture().copy_screen(Rect{r.left, r.top, r.right, r.bottom}), path);
}

}  // namespace quelora::winetest
