/*
 * Flattens text to one line in a single pass over code points; the UTF-8 form decodes, calls the
 * other and encodes again. A flag remembers a pending line break, and its space is written only
 * when a kept character follows, so breaks at either end leave nothing.
 */
#include "common/one_line_text.h"

#include "common/unicode_text.h"

namespace quelora {
namespace {

bool is_line_break(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::u32string one_line_text(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool after_break = false;
  for (const char32_t c : text) {
    // Tested before is_control, which also matches LF, CR and U+0085 and would drop them without
    // leaving a space.
    if (is_line_break(c)) {
      // The white space already written before the break goes into the one space.
      while (!out.empty() && is_white_space(out.back())) out.pop_back();
      after_break = true;
    } else if (c == U'\t') {
      if (!after_break) out.push_back(U' ');
    } else if (is_control(c) || is_bidi_control(c)) {
      continue;
    } else if (after_break && is_white_space(c)) {
      continue;
    } else {
      if (after_break && !out.empty()) out.push_back(U' ');
      after_break = false;
      out.push_back(c);
    }
  }
  return out;
}

std::string one_line_text(std::string_view text) { return encode_utf8(one_line_text(decode_utf8(text))); }

}  // namespace quelora
