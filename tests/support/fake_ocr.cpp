/*
 * Answers an OCR call from the text a simulated window publishes, using pixels only to decide
 * which paint the image came from. A call finds the window, infers from the image's size which
 * part of the frame it shows, picks the matching set of text lines, then filters, clips and shifts
 * them into image coordinates. Noise goes on last, so it changes wording but not positions. The
 * virtual clock advances only for an image that could be placed.
 */
#include "tests/support/fake_ocr.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "platform/sim/sim_chat_scene.h"

namespace quelora::testing {

namespace {

// Where an image lies in the frame: frame point = origin + image point.
struct Placement {
  Rect crop;          // the cut-out in frame pixels; the whole frame when not a cut-out
  double seconds = 0; // what the pass costs
};

// Judges by UTF-8 length, so full-width punctuation such as "？" (three bytes) and four-byte
// characters count too.
bool is_cjk(const std::string& cp) { return cp.size() >= 3; }

// Holds both directions of each pair; a character is looked up once, so "?" becomes "？" and is not
// turned back.
const std::map<std::string, std::string>& punctuation_swaps() {
  static const std::map<std::string, std::string> swaps{
      {"?", "？"}, {"？", "?"}, {":", "："}, {"：", ":"}, {"!", "！"}, {"！", "!"},
      {",", "，"}, {"，", ","}, {"(", "（"}, {"（", "("}, {")", "）"}, {"）", ")"}};
  return swaps;
}

std::string noisy_char(const std::string& cp, const OcrNoise& noise) {
  if (noise.swap_one_and_ell && cp == "1") return "l";
  if (noise.swap_one_and_ell && cp == "l") return "1";
  if (noise.switch_punctuation_width) {
    const auto it = punctuation_swaps().find(cp);
    if (it != punctuation_swaps().end()) return it->second;
  }
  return cp;
}

std::optional<Placement> place(const Image& image, int frame_w, int frame_h,
                               const std::array<FakeOcrEngine::CropRule, 2>& rules, const OcrCosts& costs) {
  // The whole frame is tried first, so a cut-out as large as the frame is read, and charged, as a
  // full frame.
  if (image.width == frame_w && image.height == frame_h) {
    return Placement{{0, 0, frame_w, frame_h}, costs.full_frame};
  }
  // Same order as the rules: index 0 is the chat history, 1 the title strip. If both cut-outs have
  // equal size, the first one wins.
  const double crop_costs[] = {costs.chat_history, costs.title_strip};
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // A rule that was not set is an empty std::function, and calling it would throw.
    if (!rules[i]) continue;
    const Rect crop = rules[i](frame_w, frame_h);
    if (crop.width() == image.width && crop.height() == image.height) return Placement{crop, crop_costs[i]};
  }
  return std::nullopt;
}

// True when `image` holds exactly the pixels of `frame` inside `area` (compared in place:
// the frames are large and compared often).
bool cut_from(const Image& frame, const Rect& area, const Image& image) {
  // Must come before the row comparison, which would otherwise read outside the frame.
  if (area.left < 0 || area.top < 0 || area.right > frame.width || area.bottom > frame.height ||
      area.width() != image.width || area.height() != image.height) {
    return false;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  // Row by row, because a cut-out's rows are not adjacent in the wider frame.
  for (int y = 0; y < image.height; ++y) {
    if (std::memcmp(frame.pixel(area.left, area.top + y), image.pixel(0, y), row_bytes) != 0) return false;
  }
  return true;
}

// The text the window showed in the newest recorded paint that the image was cut from;
// the window's text as it is now when none is (a screen copy).
std::vector<platform::sim::SimTextLine> shown_lines(const platform::sim::SimDesktop& desktop,
                                                    platform::WindowHandle window, const Image& image,
                                                    const Placement& placement, int frame_w, int frame_h) {
  const auto& paints = desktop.recent_paints();
  for (auto it = paints.rbegin(); it != paints.rend(); ++it) {
    if (it->window != window || it->frame.width != frame_w || it->frame.height != frame_h) continue;
    if (cut_from(it->frame, placement.crop, image)) return it->lines;
  }
  // The window and its content are dereferenced unchecked here; recognize() has already returned
  // if either is null.
  return desktop.find(window)->content->text_lines(frame_w, frame_h);
}

OcrLine placed_line(const platform::sim::SimTextLine& line, const Placement& p) {
  // With a crop starting at x = 300, a line spanning 290 to 500 comes out as 0 to 200.
  const Rect& c = p.crop;
  const double left = std::max(line.box.left, c.left) - c.left;
  const double top = std::max(line.box.top, c.top) - c.top;
  const double right = std::min(line.box.right, c.right) - c.left;
  const double bottom = std::min(line.box.bottom, c.bottom) - c.top;
  OcrLine out;
  out.box = {PointF{left, top}, PointF{right, top}, PointF{right, bottom}, PointF{left, bottom}};
  out.text = line.text;
  out.score = 0.99;
  return out;
}

bool centre_inside(const Rect& box, const Rect& area) {
  const double cx = (box.left + box.right) / 2.0;
  const double cy = (box.top + box.bottom) / 2.0;
  // Right and bottom edges are exclusive, so a centre on the border between two adjoining areas
  // belongs to just one.
  return cx >= area.left && cx < area.right && cy >= area.top && cy < area.bottom;
}

}  // namespace

std::string apply_ocr_noise(const std::string& text, const OcrNoise& noise) {
  const std::vector<std::string> cps = platform::sim::split_code_points(text);
  std::string out;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // Neighbours come from the original text, not the output. Of two spaces in "OK  没" only the
    // second touches the character and is dropped.
    const bool next_to_cjk = (i > 0 && is_cjk(cps[i - 1])) || (i + 1 < cps.size() && is_cjk(cps[i + 1]));
    if (noise.drop_spaces_next_to_cjk && cps[i] == " " && next_to_cjk) continue;
    out += noisy_char(cps[i], noise);
  }
  return out;
}

std::vector<OcrLine> FakeOcrEngine::recognize(const Image& image, double) {
  // Counted before any early return, so unplaced calls are included.
  ++calls_;
  const platform::sim::SimWindow* window = desktop_.find(window_);
  if (!window || !window->content) {
    ++unplaced_;
    return {};
  }
  const auto [frame_w, frame_h] = platform::sim::SimDesktop::frame_size(*window);
  const std::optional<Placement> placement = place(image, frame_w, frame_h, crop_rules_, costs_);
  if (!placement) {
    ++unplaced_;
    return {};
  }
  std::vector<OcrLine> lines;
  for (const platform::sim::SimTextLine& line : shown_lines(desktop_, window_, image, *placement, frame_w, frame_h)) {
    // This check also keeps the clipped box from turning inside out, since the centre lies within
    // both the line and the crop.
    if (!centre_inside(line.box, placement->crop)) continue;
    OcrLine out = placed_line(line, *placement);
    out.text = apply_ocr_noise(out.text, noise_);
    lines.push_back(std::move(out));
  }
  desktop_.clock.pass(placement->seconds);
  return lines;
}

}  // namespace quelora::testing
