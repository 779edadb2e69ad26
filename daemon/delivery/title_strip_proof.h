// Proof that the conversation a decision was made on is still the open one: the title
// strip's pixels are compared with those of the deciding frame, and only when they moved is
// the strip alone read again.
#pragma once

#include <string>

#include "common/image.h"
#include "daemon/ocr/ocr_line.h"
#include "daemon/ocr/window_layout.h"

namespace quelora {

struct StripProof {
  bool holds = false;      // the strip shows the target's conversation
  bool identical = false;  // pixel for pixel the reference strip: no reading was needed
  std::string title;       // what the strip reads when it was read (possibly empty)
};

// A proof names the target itself: the name matching agrees and the letters and digits are
// the same, so that its tolerance for cut names and look-alikes cannot let 「张三」 stand for
// 「张三丰」 or 「Bobl」 for 「Bob1」.
bool title_names_target(const std::string& title, const std::string& target);

// The title strip's pixels of a frame, with that frame's layout.
Image title_strip_pixels(const Image& frame, const WindowLayout& layout);

// Same size and the same bytes.
bool same_pixels(const Image& a, const Image& b);

// `reference` is the title strip of the frame the decision for `target` was made on.
StripProof prove_title_strip(OcrEngine& ocr, const Image& frame, const WindowLayout& layout, const Image& reference,
                             const std::string& target);

// Reads the strip of `frame` alone; holds when its title names `target` itself.
StripProof read_title_strip(OcrEngine& ocr, const Image& frame, const WindowLayout& layout,
                            const std::string& target);

}  // namespace quelora
