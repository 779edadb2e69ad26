#include "daemon/delivery/title_strip_proof.h"

#include "daemon/ocr/ocr_passes.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/name_match.h"

namespace quelora {

Image title_strip_pixels(const Image& frame, const WindowLayout& layout) {
  return crop_image(frame, title_strip(layout));
}

bool same_pixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

StripProof read_title_strip(OcrEngine& ocr, const Image& frame, const WindowLayout& layout,
                            const std::string& target) {
  StripProof proof;
  proof.title = extract_active_chat_title(ocr_crop(ocr, frame, title_strip(layout)), layout);
  proof.holds = !proof.title.empty() && is_name_matched_strict(proof.title, {target}).matched;
  return proof;
}

StripProof prove_title_strip(OcrEngine& ocr, const Image& frame, const WindowLayout& layout, const Image& reference,
                             const std::string& target) {
  if (same_pixels(title_strip_pixels(frame, layout), reference)) return StripProof{true, true, {}};
  return read_title_strip(ocr, frame, layout, target);
}

}  // namespace quelora
