/*
 * Loads test screens with their JSON descriptions and compares recognised text with them
 * leniently. The description is read first, because load_screen cuts the image to its "window"
 * box, and resized_screen can then imitate another display scale. On the text side, text_in
 * gathers what was read inside a box, and normalized and edit_distance measure how far two texts
 * differ.
 */
#include "tests/support/screens/fixture_screens.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include <opencv2/imgproc.hpp>

#include "tools/inspect/screenshot_file.h"

namespace quelora {

namespace {

// The lead byte gives the number of continuation bytes, and each of those adds six bits: C3 A9 has
// one, so 3 shifted left by six, or'd with 29 hex, gives E9 (é). Malformed input is not rejected.
std::u32string code_points(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    // The size test keeps a sequence cut off at the end of the string from reading past it.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

}  // namespace

std::filesystem::path fixtures_dir() { return std::filesystem::path(QUELORA_SOURCE_DIR) / "tests" / "fixtures"; }

Image load_png(const std::filesystem::path& path) {
  Image image;
  if (!load_screenshot(path, image).empty()) return Image();
  return image;
}

nlohmann::json load_fixture_scene(const std::string& name) {
  std::ifstream in(fixtures_dir() / (name + ".json"));
  return nlohmann::json::parse(in);
}

std::filesystem::path realshots_dir() {
  return std::filesystem::path(QUELORA_SOURCE_DIR).parent_path() / "shared" / "realshots";
}

nlohmann::json load_realshot_truth(const std::string& name) {
  for (const auto& dir : {realshots_dir(), fixtures_dir() / "realshots_truth"}) {
    std::ifstream in(dir / (name + ".json"));
    // The first file that opens decides: if it holds malformed JSON, parse throws and the second
    // directory is not tried.
    if (in) return nlohmann::json::parse(in);
  }
  return nullptr;
}

Image load_screen(const std::filesystem::path& png, const nlohmann::json& truth) {
  Image frame = load_png(png);
  // A null truth contains no key, so a capture without ground truth comes back whole.
  if (!truth.contains("window")) return frame;
  const nlohmann::json& w = truth["window"];
  return crop_image(frame, Rect{w[0], w[1], w[2], w[3]});
}

Image resized_screen(const Image& image, double factor) {
  if (factor == 1.0 || image.empty()) return image;
  // The matrix borrows the image's pixels without copying them. The const_cast only satisfies its
  // constructor, as resize just reads the source.
  const cv::Mat source(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
  cv::Mat out;
  cv::resize(source, out, cv::Size(), factor, factor, factor < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  Image result(out.cols, out.rows);
  for (int y = 0; y < out.rows; ++y)
    std::memcpy(result.pixel(0, y), out.ptr(y), static_cast<std::size_t>(out.cols) * 3);
  return result;
}

std::u32string normalized(const std::string& text) {
  static const std::map<char32_t, char32_t> same = {{U'？', U'?'}, {U'，', U','}, {U'：', U':'}, {U'！', U'!'},
                                                    {U'（', U'('}, {U'）', U')'}, {U'O', U'0'},  {U'o', U'0'},
                                                    {U'l', U'1'},  {U'I', U'1'},  {U'|', U'1'}};
  std::u32string out;
  for (char32_t c : code_points(text)) {
    if (c == U' ' || c == U'\u3000') continue;
    const auto it = same.find(c);
    out.push_back(it == same.end() ? c : it->second);
  }
  return out;
}

// A single row stands for the whole table: before each overwrite, row[j] still holds the value
// from the previous prefix of a, and diagonal keeps the one to its left. "10" against "100" gives
// 1.
std::size_t edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

bool inside(const OcrLine& line, const nlohmann::json& box, double margin) {
  return line.center_x() >= box[0].get<double>() - margin && line.center_x() <= box[2].get<double>() + margin &&
         line.center_y() >= box[1].get<double>() - margin && line.center_y() <= box[3].get<double>() + margin;
}

std::string text_in(const std::vector<OcrLine>& lines, const nlohmann::json& box, double margin) {
  std::string joined;
  for (const OcrLine& line : lines) {
    if (inside(line, box, margin)) joined += line.text;
  }
  return joined;
}

}  // namespace quelora
