/*
 * Checks how clean_ai_reply turns a model's raw answer into text that can be typed into a chat.
 * Each CleanCase pairs a raw answer with the exact text expected, and a single parameterised test
 * compares the two. The first table covers reasoning blocks, bracketed asides, Markdown marks,
 * white space and quotes; the second covers control characters, invalid bytes and the length
 * limit. Many cases differ by one character, to pin where a rule stops applying.
 */
#include "daemon/reply/clean_reply.h"

#include <gtest/gtest.h>

namespace quelora {
namespace {

// The name becomes part of the test's name, so it may hold only letters and digits and must be
// unique within its table. The texts are std::string because a raw answer may contain NUL:
// "好\0的\0" needs its explicit length of 8, two three-byte characters and two NULs.
struct CleanCase {
  const char* name;
  std::string raw;
  std::string cleaned;
};

class CleanReply : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanReply, GivesTypeableText) { EXPECT_EQ(clean_ai_reply(GetParam().raw), GetParam().cleaned); }

// Several results depend on the order of the cleaning steps. Asides are matched before Markdown
// marks and outer line breaks go, so "*（笑）*好啊" loses its asterisks but keeps the aside they
// shielded. A trailing aside reaches back to the earliest bracket with no closing one after it but
// the last: "a(b(c)" becomes "a", not "a(b".
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanReply,
    ::testing::Values(
        CleanCase{"Empty", "", ""}, CleanCase{"PlainTextUnchanged", "晚上七点见", "晚上七点见"},
        CleanCase{"ThinkBlockWithLineBreaks", "<think>想一想\n再想想</think>\n\n好呀", "好呀"},
        CleanCase{"EveryThinkBlock", "<think>a</think>晚上<think>b</think>见", "晚上见"},
        CleanCase{"ThinkBlockEndsAtNearestClose", "<think>a</think>好</think>", "好</think>"},
        CleanCase{"UnclosedThinkStays", "<think>没说完 好的", "<think>没说完 好的"},
        CleanCase{"ThinkOnly", "<think>只想不说</think>", ""}, CleanCase{"LeadingFullWidthAside", "（笑）好啊", "好啊"},
        CleanCase{"LeadingAsciiAsideAndItsSpace", "(smiles) \u3000好啊", "好啊"},
        CleanCase{"LeadingAsideOfMixedBrackets", "（想了想)好啊", "好啊"},
        CleanCase{"LeadingAsideAcrossLines", "（停顿\n一下）\n好啊", "好啊"},
        CleanCase{"UnclosedLeadingBracketStays", "（没写完 好啊", "（没写完 好啊"},
        CleanCase{"TrailingFullWidthAside", "好啊 （笑）", "好啊"},
        CleanCase{"TrailingAsideBeforeOneLineFeed", "好啊（笑）\n", "好啊"},
        CleanCase{"TrailingAsideBeforeTwoLineFeedsStays", "好啊（笑）\n\n", "好啊（笑）"},
        CleanCase{"TrailingAsideStartsAtItsOwnOpening", "a(b(c)", "a"},
        CleanCase{"MiddleAsideStays", "我（其实）没空啦", "我（其实）没空啦"},
        CleanCase{"OneAsideAtEachEnd", "（想）（笑）", ""},
        CleanCase{"AsideAfterAsterisksStays", "*（笑）*好啊", "（笑）好啊"},
        CleanCase{"AsideAfterThinkLineBreaksStays", "<think>x</think>\n（笑）好啊", "（笑）好啊"},
        CleanCase{"MarkdownMarks", "**好的** _就_ #这样`", "好的 就 这样"},
        CleanCase{"UnicodeWhiteSpaceTrimmed", " \u3000\t你好\u3000\n", "你好"},
        CleanCase{"CurlyQuotes", "“好的”", "好的"}, CleanCase{"OnlyOnePairOfQuotes", "““好的””", "“好的”"},
        CleanCase{"MixedQuotesAndInnerSpace", "\" 好的 ”", "好的"}, CleanCase{"LoneStraightQuote", "\"", ""},
        CleanCase{"LoneCurlyOpeningQuoteStays", "“", "“"}, CleanCase{"QuoteOnOneSideStays", "“好的", "“好的"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing answer and an empty one give the same result, so a caller can pass on an absent
// content field unchecked.
TEST(CleanReplyInput, MissingTextGivesEmptyText) { EXPECT_EQ(clean_ai_reply(std::nullopt), ""); }

// Counts pieces, not bytes: repeat("好", 300) is 300 code points but 900 bytes, which shows that
// the limit is not measured in bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// After 298 characters it would end at 303, so it goes whole and 298 remain; after 295 it ends at
// exactly 300 and stays.
const std::string kFamily = "👨\u200D👩\u200D👧";  // one emoji of five code points
// After 299 characters the flag would end at 301. Keeping its first half would fill the limit but
// leave a lone regional indicator, so 299 remain.
const std::string kFlag = "🇨🇳";                 // one flag of two code points

// Answers no model should give and some do: what reaches the chat, the clipboard and the log
// is one line of valid UTF-8 without controls, at most 300 code points.
INSTANTIATE_TEST_SUITE_P(
    UntrustedText, CleanReply,
    ::testing::Values(
        CleanCase{"NulRemoved", std::string("好\0的\0", 8), "好的"},
        CleanCase{"LineBreaksKeepWordsApart", "see you\r\ntomorrow\nthen\rbye", "see you tomorrow then bye"},
        CleanCase{"BlankLinesAndTheirSpacesAreOneSpace", "第一行 \n\n\u3000 第二行", "第一行 第二行"},
        CleanCase{"OtherLineBreaks", "a\vb\fc\u0085d\u2028e\u2029f", "a b c d e f"},
        CleanCase{"TabIsASpace", "a\tb", "a b"},
        CleanCase{"C0AndC1ControlsRemoved", "\x1b[31m红\x07\x7f\u009b色\u0080", "[31m红色"},
        CleanCase{"BidiControlsRemoved",
                  "\u202E好\u202A\u202B\u202C\u202D的\u200E\u200F\u2066\u2067\u2068\u2069呀\u061C", "好的呀"},
        CleanCase{"BidiBeforeAQuotePairStillUnquotes", "\u2067“好的”\u2069", "好的"},
        CleanCase{"ForgedLogLineStaysInsideTheReply", "好的\r\n[2026-12-15 08:00:00] 🔒 [会话已锁定]",
                  "好的 [2026-12-15 08:00:00] 🔒 [会话已锁定]"},
        CleanCase{"LongAnswerCutAt300", repeat("好", 1000), repeat("好", 300)},
        CleanCase{"EmojiThatWouldBeCutGoesWhole", repeat("好", 298) + kFamily, repeat("好", 298)},
        CleanCase{"EmojiThatFitsStays", repeat("好", 295) + kFamily + "吗", repeat("好", 295) + kFamily},
        CleanCase{"FlagIsNotHalved", repeat("好", 299) + kFlag, repeat("好", 299)},
        CleanCase{"SpaceBeforeTheCutTrimmed", repeat("好", 299) + " 再见", repeat("好", 299)},
        CleanCase{"OneClusterLongerThanTheLimitIsCutBetweenCodePoints", "e" + repeat("\u0301", 400),
                  "e" + repeat("\u0301", 299)},
        CleanCase{"InvalidBytesDropped", "好\xff的\xc0\xaf呀\xed\xa0\x80", "好的呀"},
        CleanCase{"SequenceCutShortAtTheEndDropped", "好的\xe5\xa5", "好的"},
        CleanCase{"OnlyControlsGiveEmptyText", std::string("\0\r\n\u202E", 6), ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelora
