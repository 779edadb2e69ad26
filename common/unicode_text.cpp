/*
 * Converts between UTF-8 and code points and answers questions about characters from utf8proc's
 * property tables. UTF-8 input goes through decode_one, which reports an invalid start as length 0
 * and leaves the reaction to its caller: decode_utf8 puts in U+FFFD and moves on one byte, while
 * trimming stops there. Character classes are mask tests on the general category. Lower-casing and
 * grapheme cutting take decoded code points, because both have to look at neighbouring characters.
 */
#include "common/unicode_text.h"

#include <utf8proc.h>

#include <cstdint>
#include <initializer_list>

namespace quelora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kCapitalIWithDot = 0x0130;
constexpr char32_t kCombiningDotAbove = 0x0307;

// General categories as bit sets, so a class of characters is one mask test.
constexpr std::uint32_t categories(std::initializer_list<utf8proc_category_t> list) {
  // Each category value serves as a bit position. utf8proc's values run from 0 to 29, so they all
  // fit the 32 bits.
  std::uint32_t mask = 0;
  for (utf8proc_category_t c : list) mask |= 1u << c;
  return mask;
}

bool in_categories(char32_t c, std::uint32_t mask) {
  return ((1u << utf8proc_category(static_cast<utf8proc_int32_t>(c))) & mask) != 0;
}

constexpr std::uint32_t kSeparators = categories({UTF8PROC_CATEGORY_ZS, UTF8PROC_CATEGORY_ZL, UTF8PROC_CATEGORY_ZP});
constexpr std::uint32_t kWordCategories =
    categories({UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_LL, UTF8PROC_CATEGORY_LT, UTF8PROC_CATEGORY_LM,
                UTF8PROC_CATEGORY_LO, UTF8PROC_CATEGORY_ND});
constexpr std::uint32_t kCaseIgnorableCategories = categories(
    {UTF8PROC_CATEGORY_MN, UTF8PROC_CATEGORY_ME, UTF8PROC_CATEGORY_CF, UTF8PROC_CATEGORY_LM, UTF8PROC_CATEGORY_SK});
// Word_Break MidLetter, MidNumLet and Single_Quote: case-ignorable characters that no
// general category singles out.
constexpr std::u32string_view kWordBreakMid =
    U"'.:\u00B7\u0387\u055F\u05F4\u2018\u2019\u2024\u2027\uFE13\uFE52\uFE55\uFF07\uFF0E\uFF1A";

// Length of the valid UTF-8 sequence at the start of `text` and its code point; 0 when invalid.
std::size_t decode_one(std::string_view text, char32_t& out) {
  utf8proc_int32_t cp = 0;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                  static_cast<utf8proc_ssize_t>(text.size()), &cp);
  // A negative result means malformed input and 0 means empty input. Both become 0, and `out`
  // keeps what the caller put there.
  if (n <= 0) return 0;
  out = static_cast<char32_t>(cp);
  return static_cast<std::size_t>(n);
}

bool is_case_ignorable(char32_t c) {
  return in_categories(c, kCaseIgnorableCategories) || kWordBreakMid.find(c) != std::u32string_view::npos;
}

bool is_cased(char32_t c) {
  const auto cp = static_cast<utf8proc_int32_t>(c);
  // Title-case letters such as U+01C5 are added by category, so they count as cased whatever the
  // lower and upper tests say.
  return utf8proc_islower(cp) || utf8proc_isupper(cp) || in_categories(c, categories({UTF8PROC_CATEGORY_LT}));
}

// A capital sigma ends a word when a cased letter comes before it and none after it,
// case-ignorable characters in between not counting.
bool is_final_sigma(std::u32string_view text, std::size_t at) {
  // In "ΑΣ." with at = 1, `before` stays 1 and text[0] is cased; `after` goes from 2 past the full
  // stop to 3, the end, so the sigma is final. A sigma standing alone has nothing cased before it
  // and is not.
  std::size_t before = at;
  while (before > 0 && is_case_ignorable(text[before - 1])) --before;
  if (before == 0 || !is_cased(text[before - 1])) return false;
  std::size_t after = at + 1;
  while (after < text.size() && is_case_ignorable(text[after])) ++after;
  return after == text.size() || !is_cased(text[after]);
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is an upper bound and the appends need
  // no further allocation.
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = kReplacement;
    const std::size_t n = decode_one(text, c);
    out.push_back(n == 0 ? kReplacement : c);
    // Moving on by one byte after a failure guarantees that the loop ends. E4 BD followed by "a"
    // gives two U+FFFD and then the letter.
    text.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    utf8proc_uint8_t buf[4];
    // Surrogates and values above U+10FFFF have no UTF-8 form. Replacing them keeps the output
    // valid and within the four bytes of `buf`.
    const auto cp = utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c)) ? c : kReplacement;
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}

std::size_t code_point_count(std::string_view text) { return decode_utf8(text).size(); }

// TAB to CR and NEL have the category Cc, which the separator mask does not cover, hence the
// explicit tests.
bool is_white_space(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || in_categories(c, kSeparators); }

bool is_decimal_digit(char32_t c) { return in_categories(c, categories({UTF8PROC_CATEGORY_ND})); }

// Combining marks are in none of these categories, so a mark stored apart from its letter is not a
// word character.
bool is_word_character(char32_t c) { return c == U'_' || in_categories(c, kWordCategories); }

std::u32string to_lower_full(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // utf8proc_tolower returns a single code point, so this expansion is done by hand. The result
    // can be longer than the input, and positions in the two need not match.
    if (c == kCapitalIWithDot) {
      out.push_back(U'i');
      out.push_back(kCombiningDotAbove);
    } else if (c == kCapitalSigma && is_final_sigma(text, i)) {
      out.push_back(kFinalSigma);
    } else {
      out.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

std::size_t grapheme_prefix_length(std::u32string_view text, std::size_t max_code_points) {
  // Past this line text[max_code_points] exists, which the loop relies on when it reads text[i] at
  // its last step.
  if (text.size() <= max_code_points) return text.size();
  utf8proc_int32_t state = 0;
  std::size_t last_boundary = 0;
  // Breaks are decided left to right, since emoji and regional-indicator rules carry state.
  for (std::size_t i = 1; i <= max_code_points; ++i) {
    if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(text[i - 1]),
                                         static_cast<utf8proc_int32_t>(text[i]), &state)) {
      last_boundary = i;
    }
  }
  // Two flags are four code points; with a limit of 3 the only break found is at 2, so the second
  // flag is left out whole. A limit of 0 gives 0.
  return last_boundary > 0 ? last_boundary : max_code_points;
}

std::string_view trim_white_space(std::string_view text) {
  // Leading: step forward one code point at a time.
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t n = decode_one(text, c);
    if (n == 0 || !is_white_space(c)) break;
    text.remove_prefix(n);
  }
  // Trailing: find the start of the last code point, at most four bytes back.
  while (!text.empty()) {
    // Steps back over continuation bytes to a possible lead byte. For U+3000, stored as E3 80 80,
    // `start` moves back twice and the tail is three bytes long.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    const std::string_view last = text.substr(start);
    // The decoded length has to cover the whole tail. Otherwise a space followed by a stray
    // continuation byte would be removed together with that byte.
    if (decode_one(last, c) != last.size() || !is_white_space(c)) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::u32string_view trim_white_space(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace quelora
