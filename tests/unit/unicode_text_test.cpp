#include "common/unicode_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quelora {
namespace {

std::string hex(char32_t c) {
  std::ostringstream out;
  out << "U+" << std::hex << static_cast<unsigned>(c);
  return out.str();
}

TEST(UnicodeWhiteSpace, FollowsTheWhiteSpaceProperty) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00A0', U'\u1680', U'\u2003', U'\u2028',
                     U'\u2029', U'\u202F', U'\u3000'})
    EXPECT_TRUE(is_white_space(c)) << hex(c);
  for (char32_t c : {U'a', U'_', U'\u200B', U'\uFEFF', U'\u001C', U'\u180E', U'中', U'\0'})
    EXPECT_FALSE(is_white_space(c)) << hex(c);
}

TEST(UnicodeDigits, DecimalDigitsOfAnyScript) {
  for (char32_t c : {U'0', U'9', U'５', U'٣', U'७', U'๓'}) EXPECT_TRUE(is_decimal_digit(c)) << hex(c);
  // Superscripts, circled numbers and Chinese numerals are numbers but not decimal digits.
  for (char32_t c : {U'²', U'①', U'一', U'a', U'Ⅳ'}) EXPECT_FALSE(is_decimal_digit(c)) << hex(c);
}

TEST(UnicodeWordCharacter, LettersDigitsAndUnderscoreOfAnyScript) {
  for (char32_t c : {U'a', U'Z', U'中', U'群', U'é', U'Ж', U'_', U'5', U'５', U'ａ', U'ー'})
    EXPECT_TRUE(is_word_character(c)) << hex(c);
  for (char32_t c : {U' ', U'(', U')', U'，', U'\u3000', U'-', U'【', U'.'})
    EXPECT_FALSE(is_word_character(c)) << hex(c);
}

TEST(UnicodeLowerCase, FullDefaultMapping) {
  struct Case {
    std::u32string in;
    std::u32string out;
  };
  const Case cases[] = {
      {U"ABC xyz", U"abc xyz"},
      {U"ＡＢ", U"ａｂ"},       // full-width letters stay full-width
      {U"\u0130", U"i\u0307"},  // unconditional expansion, not the simple "i"
      {U"ΟΔΟΣ", U"οδος"},       // final sigma
      {U"ΣΑ", U"σα"},           // not final: nothing cased before it
      {U"Σ", U"σ"},             // alone
      {U"ΑΣΑ", U"ασα"},         // inside a word
      {U"ΑΣ.", U"ας."},         // case-ignorable after it does not stop it being final
      {U"Α.Σ", U"α.ς"},         // case-ignorable between the letter and the sigma
      {U"ΑΣ Β", U"ας β"},       // end of a word followed by another word
      {U"ΑΣ'Β", U"ασ'β"},       // the apostrophe is skipped, a cased letter follows
      {U"张三Ⅳ", U"张三ⅳ"},
      {U"", U""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << encode_utf8(c.in);
}

TEST(UnicodeTrim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("\u3000 张 三\u00A0\t"), "张 三");
  EXPECT_EQ(trim_white_space(" \u2003 "), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space("\u200Bx\u200B"), "\u200Bx\u200B");
  // Bytes that are not UTF-8 are kept as they are.
  EXPECT_EQ(trim_white_space(" \xff\x80 "), "\xff\x80");
  EXPECT_EQ(trim_white_space(std::u32string_view(U"\u3000ab ")), U"ab");
}

TEST(UnicodeCodePoints, DecodeEncodeAndCount) {
  EXPECT_EQ(decode_utf8("a张😀"), U"a张😀");
  EXPECT_EQ(encode_utf8(U"a张😀"), "a张😀");
  EXPECT_EQ(code_point_count("张三a"), 3u);
  EXPECT_EQ(decode_utf8("a\xffz"), U"a\uFFFDz");
  EXPECT_EQ(decode_utf8("\xe5\xbc"), U"\uFFFD\uFFFD");  // cut-off sequence: one replacement per byte
}

}  // namespace
}  // namespace quelora
