#include "tools/inspect/screenshot_file.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "common/paths.h"
#include "tools/inspect/png_decode.h"

namespace quelora {

namespace {

// Skips blanks and '#' comments between the header fields of a PPM.
bool read_ppm_number(std::istringstream& in, int& value) {
  while (in) {
    in >> std::ws;
    if (in.peek() != '#') break;
    std::string comment;
    std::getline(in, comment);
  }
  return static_cast<bool>(in >> value);
}


}  // namespace

bool decode_ppm(const std::string& bytes, Image& image) {
  if (bytes.size() < 2 || bytes.compare(0, 2, "P6") != 0) return false;
  std::istringstream in(bytes.substr(2, 64));
  int width = 0, height = 0, max_value = 0;
  if (!read_ppm_number(in, width) || !read_ppm_number(in, height) || !read_ppm_number(in, max_value)) return false;
  if (width <= 0 || height <= 0 || (max_value != 255 && max_value != 65535)) return false;
  // Exactly one whitespace byte separates the header from the pixels. 16-bit samples
  // (ImageMagick's default from a 16-bit build) are big-endian: keep the high byte.
  const std::size_t offset = 2 + static_cast<std::size_t>(in.tellg()) + 1;
  const std::size_t sample_bytes = max_value == 255 ? 1 : 2;
  const std::size_t samples = static_cast<std::size_t>(width) * height * 3;
  if (bytes.size() < offset + samples * sample_bytes) return false;
  image = Image(width, height);
  for (std::size_t i = 0; i < samples; ++i) image.rgb[i] = static_cast<std::uint8_t>(bytes[offset + i * sample_bytes]);
  return true;
}

std::string load_screenshot(const std::filesystem::path& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path_to_utf8(path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (decode_ppm(bytes, image) || decode_png(bytes, image)) return {};
  return path_to_utf8(path) + " is neither a non-interlaced PNG nor a binary PPM (P6) image";
}

}  // namespace quelora
