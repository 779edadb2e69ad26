// An OCR engine for tests that "reads" a simulated window exactly: it returns the text
// lines that the window's content publishes, mapped into the image it is given.
//
// The daemon hands the engine two kinds of image, and the fake places each by its size
// against the window's frame size W x H (its rectangle's, 1100 x 750 when degenerate):
//   - W x H: the whole frame; boxes as published.
//   - the size of crop_rule(W, H): that cut-out; lines whose centre lies inside, their
//     boxes clipped to the cut-out and shifted to its origin.
// Any other image is not placed: the answer is empty and unplaced() counts it, so a test
// can assert that every call was understood.
// It reads the text the window showed when the picture was painted (the desktop keeps its
// last few paints), else the window's content as it is now; not the pixels: a window that
// covers the client in a screen-copied frame is not seen, and a frame of a minimised window
// is not placed. The detection scale changes nothing: the lines are published, not found.
// Each call lets the virtual time of a real pass go by (OcrCosts).
//
// Usage:
//   SimDesktop desktop; SimChatClient client;
//   auto hwnd = desktop.add_chat_client(client, 3, {100, 100, 1200, 850});
//   FakeOcrEngine ocr(desktop, hwnd);
//   ocr.set_crop_rule([](int w, int h) { return chat_crop_box(w, h, compute_wechat_layout(w, h)); });
//   ocr.set_noise({.drop_spaces_next_to_cjk = true});   // optional
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"
#include "daemon/ocr/ocr_line.h"
#include "platform/sim/sim_desktop.h"

namespace quelora::testing {

// Mistakes a real engine makes on the client's text, applied to every line when enabled.
struct OcrNoise {
  bool drop_spaces_next_to_cjk = false;  // "OK 没问题" -> "OK没问题"
  bool swap_one_and_ell = false;         // "1" <-> "l"
  bool switch_punctuation_width = false; // "?" <-> "？", ":" <-> "：", ...
};

std::string apply_ocr_noise(const std::string& text, const OcrNoise& noise);

// Virtual seconds one call takes: the README's figures for a 1100 x 750 frame, and an
// estimate for a crop of one text line.
struct OcrCosts {
  double full_frame = 0.435;
  double chat_history = 0.147;
  double title_strip = 0.04;
};

class FakeOcrEngine final : public OcrEngine {
 public:
  using CropRule = std::function<Rect(int frame_w, int frame_h)>;

  FakeOcrEngine(platform::sim::SimDesktop& desktop, platform::WindowHandle window)
      : desktop_(desktop), window_(window) {}

  void set_window(platform::WindowHandle window) { window_ = window; }
  // The chat-history cut-out (costs chat_history) and the title strip (costs title_strip).
  void set_crop_rule(CropRule rule) { crop_rules_[0] = std::move(rule); }
  void set_strip_rule(CropRule rule) { crop_rules_[1] = std::move(rule); }
  void set_costs(OcrCosts costs) { costs_ = costs; }
  void set_noise(OcrNoise noise) { noise_ = noise; }

  std::vector<OcrLine> recognize(const Image& image, double detection_scale) override;

  int calls() const { return calls_; }
  int unplaced() const { return unplaced_; }

 private:
  platform::sim::SimDesktop& desktop_;
  platform::WindowHandle window_;
  std::array<CropRule, 2> crop_rules_;
  OcrCosts costs_;
  OcrNoise noise_;
  int calls_ = 0;
  int unplaced_ = 0;
};

}  // namespace quelora::testing
