#include "daemon/reading/name_match.h"

#include <gtest/gtest.h>

#include <optional>

namespace quelora {

void PrintTo(const NameMatch& m, std::ostream* os) { *os << "(" << m.matched << ", \"" << m.entry << "\")"; }

namespace {

struct MatchCase {
  std::string name;
  std::vector<std::string> whitelist;
  NameMatch expected;
};

TEST(NameMatch, EdgeCaseTable) {
  const MatchCase cases[] = {
      {"Tea_Cup", {"tea cup"}, {true, "tea cup"}}, {"Bo1d", {"bold"}, {true, "bold"}},
      {"I.T.部", {"it部"}, {true, "it部"}},        {"张三丰的小号", {"张三"}, {true, "张三"}},
      {"老张三", {"张三"}, {true, "张三"}},        {"王小", {"王小明"}, {true, "王小明"}},
      {"小明", {"王小明明明明"}, {false, ""}},     {"张", {"张"}, {false, ""}},
      {"家人群(5)", {"家人群"}, {false, ""}},      {"张三[3条]", {"张三"}, {false, ""}},
      {"同学 群", {"同学"}, {false, ""}},          {"工作群", {"工作群"}, {true, "工作群"}},
      {"VIP客户", {"VIP客户"}, {false, ""}},       {"vip客户", {"vip客户"}, {true, "vip客户"}},
      {"福利多多", {"福利多多"}, {false, ""}},     {"ＡＢ", {"ab"}, {false, ""}},
      {"李四", {"  ", "李四"}, {true, "李四"}},    {"..", {"李四", "张三"}, {true, "李四"}},
      {"张三", {"--", "李四"}, {true, "--"}},
  };
  for (const MatchCase& c : cases) EXPECT_EQ(is_name_matched_strict(c.name, c.whitelist), c.expected) << c.name;
}

TEST(NameMatch, RejectionsOfGroupsAndPromotions) {
  // "--" normalises to empty text, which every name begins with: only a rejection stops a match.
  const std::vector<std::string> any_entry{"--"};
  const char* rejected[] = {
      "家人群(12)", "家人群(５)",   "老同学(١٢)", "张三[12条]消息", "[3条]张三", "(群)",
      "群 同学",    "同学\u3000群", "群,同学",    "ab VIP",         "社区团购a", "a福利",
  };
  for (const char* name : rejected) EXPECT_FALSE(is_name_matched_strict(name, any_entry).matched) << name;
  const char* kept[] = {
      "家人群(5)x", "家人群()", "家人群(a)", "家人(5 )", "张三[3]", "张三[条]", "张三3条]",
      "工作群a",    "群聊aa",   "a_群",      "群_a",     "１群a",   "Vip客户a", "a社 区",
  };
  for (const char* name : kept) EXPECT_TRUE(is_name_matched_strict(name, any_entry).matched) << name;
}

TEST(NameMatch, NamesTooShortAfterTrimming) {
  const std::vector<std::string> wl{"李四"};
  EXPECT_FALSE(is_name_matched_strict("", wl).matched);
  EXPECT_FALSE(is_name_matched_strict(" 李\u3000", wl).matched);
  EXPECT_FALSE(is_name_matched_strict("\u00A0\u00A0", wl).matched);
  // Two code points, six bytes: long enough.
  EXPECT_TRUE(is_name_matched_strict("\u3000李四\u3000", wl).matched);
}

TEST(NameMatch, RuleBoundaries) {
  // Rule 3: the name may be at most 20 characters longer than the entry.
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  EXPECT_TRUE(is_name_matched_strict(repeat("老", 20) + "张三", {"张三"}).matched);
  EXPECT_FALSE(is_name_matched_strict(repeat("老", 21) + "张三", {"张三"}).matched);
  // Rule 4: the entry may be at most 3 characters longer than the name.
  EXPECT_TRUE(is_name_matched_strict("小明", {"王小明明明"}).matched);
  EXPECT_FALSE(is_name_matched_strict("小明", {"王小明明明明"}).matched);
  // Rule 2 has no length limit.
  EXPECT_TRUE(is_name_matched_strict("张三" + std::string(100, 'z'), {"张三"}).matched);
}

TEST(NameMatch, FirstMatchingEntryWinsAndKeepsItsOwnForm) {
  EXPECT_EQ(is_name_matched_strict("Bo1d", {" Bold "}), (NameMatch{true, "Bold"}));
  EXPECT_EQ(is_name_matched_strict("张三丰", {"张", "张三丰"}), (NameMatch{true, "张"}));
  EXPECT_EQ(is_name_matched_strict("张三丰", {"李四", "\u3000张三丰\u00A0"}), (NameMatch{true, "张三丰"}));
  EXPECT_EQ(is_name_matched_strict("张三", {}), (NameMatch{}));
}

TEST(NameMatch, SingleEntryBehavesLikeThatEntryFirst) {
  // The pre-send check matches against the target alone: it must agree with a longer list
  // holding the target first.
  for (const char* name : {"张三", "老张三", "张三丰的小号", "李四", "张", "家人群(5)", " 张三 "}) {
    const NameMatch alone = is_name_matched_strict(name, {"张三"});
    const NameMatch first = is_name_matched_strict(name, {"张三", "李四", "王五"});
    EXPECT_EQ(alone.matched, first.entry == "张三") << name;
    if (alone.matched) {
      EXPECT_EQ(alone, first) << name;
    }
  }
}

TEST(NormalizeForMatch, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"  Tea Cup  ", "teacup"},
      {"A\u3000B\u00A0C\tD", "abcd"},
      {"0O1lIi", "oollll"},
      {"^_~-.,'\"`*#@!:;|/\\x", "x"},
      {"（张三）【1】，", "（张三）【l】，"},  // full-width punctuation and brackets stay
      {"ＡＢ０１", "ａｂ０１"},                // full-width letters lower-cased, full-width digits kept
      {"\u0130", "l\u0307"},                   // İ lower-cases to i + dot, and i reads as l
      {"ΟΔΟΣ", "οδος"},
      {"Mr. Σ", "mrσ"},  // a blank between: the sigma is not final
      {"()[]{}<>+=?", "()[]{}<>+=?"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_for_match(c.in), c.out) << c.in;
}

TEST(ElidedRow, VisiblePartMatchesTheOneEntryItBegins) {
  const std::vector<std::string> whitelist = {"深圳分公司财务部陈经理", "深圳分公司财务部陈会计",
                                              "市场部王小明的大学同学张三", "项目部周报群", "Lily0101"};
  struct Case {
    const char* row;
    std::optional<NameMatch> result;
  };
  const Case cases[] = {
      {"市场部王小明的大…", NameMatch{true, "市场部王小明的大学同学张三"}},
      {"市场部王小明的大...", NameMatch{true, "市场部王小明的大学同学张三"}},
      {"市场部王小明的大…口", NameMatch{true, "市场部王小明的大学同学张三"}},  // a stray character read after it
      {"市场部王小明的大.11:02", NameMatch{true, "市场部王小明的大学同学张三"}},  // the row's time joined on
      {"深圳分公司财务部··10:40", NameMatch{}},
      {"深圳分公司财务部…", NameMatch{}},                                  // begins two entries: neither
      {"深圳分公司财务部陈经…", NameMatch{true, "深圳分公司财务部陈经理"}},
      {"Lily…", NameMatch{true, "Lily0101"}},
      {"Lil…", std::nullopt},         // too little is visible: the row is matched as a whole
      {"项目部周报 群…", NameMatch{}},  // group names stay rejected
      {"王小明的大…", NameMatch{}},     // the visible part must begin the entry
      {"市场部王小…明的", std::nullopt},  // the ellipsis is not at the end: not elided
      {"市场部王小明", std::nullopt},
      {"深圳分公司财务部11:20", std::nullopt},  // no ellipsis left to see
  };
  for (const Case& c : cases) EXPECT_EQ(match_elided_row(c.row, whitelist), c.result) << c.row;
}

}  // namespace
}  // namespace quelora
