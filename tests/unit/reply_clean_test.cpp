#include "daemon/reply/clean_reply.h"

#include <gtest/gtest.h>

namespace quelora {
namespace {

struct CleanCase {
  const char* name;
  std::string raw;
  std::string cleaned;
};

class CleanReply : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanReply, GivesTypeableText) { EXPECT_EQ(clean_ai_reply(GetParam().raw), GetParam().cleaned); }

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

TEST(CleanReplyInput, MissingTextGivesEmptyText) { EXPECT_EQ(clean_ai_reply(std::nullopt), ""); }

}  // namespace
}  // namespace quelora
