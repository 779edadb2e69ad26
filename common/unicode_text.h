// Unicode helpers over UTF-8 text: code points, white space, lower-casing, character classes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelora {

// The code points of UTF-8 text; each byte that does not start a valid sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// Length in code points.
std::size_t code_point_count(std::string_view text);

// The White_Space property: separators (Zs, Zl, Zp) and the controls TAB to CR and NEL;
// so U+3000 and U+00A0 count, U+200B does not.
bool is_white_space(char32_t c);

// A decimal digit of any script (category Nd), full-width digits included.
bool is_decimal_digit(char32_t c);

// A letter (any L category, so Chinese characters count), a decimal digit or "_".
bool is_word_character(char32_t c);

// Default full lower-casing: the simple mappings plus the unconditional expansion of U+0130
// and the final-sigma rule for U+03A3.
std::u32string to_lower_full(std::u32string_view text);

// The longest start of `text` of at most `max_code_points` that ends between two grapheme
// clusters, so a cut keeps an emoji sequence, a flag or a letter with its marks whole; when
// the first cluster alone is longer, `max_code_points` (a cut between code points, still valid).
std::size_t grapheme_prefix_length(std::u32string_view text, std::size_t max_code_points);

// Surrounding white space removed; the text in between is left byte for byte.
std::string_view trim_white_space(std::string_view text);
std::u32string_view trim_white_space(std::u32string_view text);

}  // namespace quelora
