#include "tools/inspect/screenshot_file.h"

#include <fstream>
#include <iterator>
#include <sstream>

#if QUELORA_HAVE_IMGCODECS
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "common/paths.h"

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

#if QUELORA_HAVE_IMGCODECS
bool decode_with_opencv(const std::string& bytes, Image& image) {
  const cv::Mat data(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
  const cv::Mat bgr = cv::imdecode(data, cv::IMREAD_COLOR);
  if (bgr.empty()) return false;
  image = Image(bgr.cols, bgr.rows);
  cv::Mat rgb(image.height, image.width, CV_8UC3, image.rgb.data());
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return true;
}
#endif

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
  if (decode_ppm(bytes, image)) return {};
#if QUELORA_HAVE_IMGCODECS
  if (decode_with_opencv(bytes, image)) return {};
  return path_to_utf8(path) + " is not an image that can be read";
#else
  return path_to_utf8(path) + " is not a binary PPM (P6) image; convert a PNG first";
#endif
}

}  // namespace quelora
