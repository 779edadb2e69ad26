/*
 * Pins the built-in persona presets: their names and order, two full texts, and the wording that
 * the others must share. Several checks address DEFAULT_PROMPTS by index, so moving an entry
 * affects more than the name test.
 */
#include "panel/logic/persona_presets.h"

#include <gtest/gtest.h>

#include <string>

#include "common/unicode_text.h"

namespace quelora::panel {
namespace {

TEST(PersonaPresets, NamesInSelectorOrder) {
  const char* names[] = {"🌟 真人日常 (默认)",   "🤣 随和幽默 / 接梗达人", "🌹 暧昧推拉 / 情感高手",
                         "💕 甜蜜恋人 / 女友专属", "😂 毒舌互怼 / 死党互损", "⚔️ 阴阳怪气 / 仇敌对线",
                         "💼 职场专业 / 严谨得体", "⏳ 忙碌代接 / 稍后细聊", "🧊 高冷简洁 / 话少字精",
                         "☕ 温和体贴 / 治愈倾听", "✨ 元气可爱 / 活泼软萌", "✏️ 自由定制"};
  for (std::size_t i = 0; i < DEFAULT_PROMPTS.size(); ++i) EXPECT_EQ(DEFAULT_PROMPTS[i].name, names[i]) << i;
}

TEST(PersonaPresets, FirstAndLastTextsAreVerbatim) {
  EXPECT_EQ(DEFAULT_PROMPTS[0].text,
            "你现在是微信账号的主人（真实本人）。请以我（主人本人）的第一人称、自然口语、亲切随和的日常语气直接回复微信好友的消息。"
            "就像我本人在用手机打字聊天一样自然。严禁透露任何AI、机器人或助理身份，严禁使用客套机械的客服腔，"
            "严禁输出任何解释或markdown格式，直接输出我回复的那句话。");
  EXPECT_EQ(DEFAULT_PROMPTS[11].text,
            "你现在是微信账号的主人（真实本人）。请以我本人的第一人称、自然随和的语气直接回复好友，直接输出回复内容。");
}

TEST(PersonaPresets, EveryTextHasTheSharedForm) {
  for (std::size_t i = 0; i < DEFAULT_PROMPTS.size(); ++i) {
    const std::string text(DEFAULT_PROMPTS[i].text);
    // Counts code points, not bytes: a Chinese character takes three bytes in UTF-8, so a byte
    // length would be far outside these bounds.
    const auto length = code_point_count(text);
    EXPECT_GE(length, 52u) << i;
    EXPECT_LE(length, 148u) << i;
    EXPECT_EQ(text.rfind("你现在是", 0), 0u) << i;
    EXPECT_NE(text.find("直接输出"), std::string::npos) << i;
    // Index 11 is the free-form preset, which is exempt from the required 严禁 and AI wording.
    if (i < 11) {
      EXPECT_NE(text.find("严禁"), std::string::npos) << i;
      EXPECT_NE(text.find("AI"), std::string::npos) << i;
    }
    if (i < 2) {
      EXPECT_NE(text.find("客服腔"), std::string::npos) << i;
    }
  }
  EXPECT_NE(std::string(DEFAULT_PROMPTS[3].text).find("分身"), std::string::npos);
}

TEST(PersonaPresets, LookupByName) {
  EXPECT_EQ(preset_text("✏️ 自由定制"), DEFAULT_PROMPTS[11].text);
  // The lookup needs the exact name: one trailing space finds nothing, and neither does an empty
  // name.
  EXPECT_FALSE(preset_text("✏️ 自由定制 "));
  EXPECT_FALSE(preset_text(""));
}

}  // namespace
}  // namespace quelora::panel
