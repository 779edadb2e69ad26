#include "daemon/delivery/title_strip_proof.h"

#include "common/unicode_text.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/name_match.h"

namespace quelora {

namespace {

// Letters and digits only, lower-cased: blanks and punctuation the OCR adds, drops or
// widens do not count, but unlike the name matching 1 and l or 0 and o stay apart.
std::u32string proof_form(std::string_view text) {
  std::u32string out;
  for (char32_t c : to_lower_full(decode_utf8(text))) {
    if (is_word_character(c)) out.push_back(c);
  }
  return out;
}

}  // namespace

bool title_names_target(const std::string& title, const std::string& target) {
  return !title.empty() && is_name_matched_strict(title, {target}).matched && proof_form(title) == proof_form(target);
}

Image title_strip_pixels(const Image& frame, const WindowLayout& layout) {
  return crop_image(frame, title_strip(layout));
}

bool same_pixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

StripProof read_title_strip(OcrEngine& ocr, const Image& frame, const WindowLayout& layout,
                            const std::string& target) {
  StripProof proof;
  proof.title = extract_active_chat_title(ocr_crop(ocr, frame, title_strip(layout), layout.scale), layout);
  proof.holds = title_names_target(proof.title, target);
  return proof;
}

StripProof prove_title_strip(OcrEngine& ocr, const Image& frame, const WindowLayout& layout, const Image& reference,
                             const std::string& target) {
  if (same_pixels(title_strip_pixels(frame, layout), reference)) return StripProof{true, true, {}};
  return read_title_strip(ocr, frame, layout, target);
}

}  // namespace quelora
