/*
 * Checks how stored settings become the values the panel's widgets show, and how edits go back.
 * fields_from_settings reads the JSON and replaces missing or mistyped values with defaults;
 * store_fields writes a whole set of fields into the same JSON, leaving unrelated keys alone.
 * add_list_entry and remove_list_entry change one list directly in the settings, without passing
 * through the fields. Since a save writes back what was shown, the defaults chosen on reading also
 * decide what ends up stored.
 */
#include "panel/logic/settings_fields.h"

#include <gtest/gtest.h>

#include "panel/logic/persona_presets.h"

namespace quelora::panel {
namespace {

TEST(SettingsFields, MissingKeysShowTheirDefaults) {
  const auto fields = fields_from_settings(Settings::object());
  EXPECT_EQ(fields.engine, "openai_api");
  EXPECT_EQ(fields.api_base, kDefaultServiceBase);
  EXPECT_EQ(fields.api_key, "");
  EXPECT_EQ(fields.model, "deepseek-chat");
  EXPECT_FALSE(fields.include_prefix);
  EXPECT_EQ(fields.reply_prefix, "[AI自动回复] ");
  EXPECT_EQ(fields.delay_text, "0.0");
  EXPECT_EQ(fields.prompt, DEFAULT_PROMPTS[0].text);
  EXPECT_TRUE(fields.whitelist_mode);
  EXPECT_TRUE(fields.whitelist.empty());
  // A missing blacklist shows as empty, unlike one of the wrong type, which shows the panel's
  // default list.
  EXPECT_TRUE(fields.blacklist.empty());
}

TEST(SettingsFields, AValueOfTheWrongTypeShowsTheDefault) {
  // Each key is present but has the wrong JSON type, so a mere check for presence would not be
  // enough to pass.
  const auto fields = fields_from_settings(Settings::parse(R"({"openai_api": {"api_key": 7, "api_base": null,
      "model": ["m"]}, "include_prefix": "yes", "reply_prefix": 1, "system_prompt": {}, "whitelist_mode": 0,
      "whitelist": "张三", "blacklist": {"a": 1}})"));
  EXPECT_EQ(fields.api_key, "");
  EXPECT_EQ(fields.api_base, kDefaultServiceBase);
  EXPECT_EQ(fields.model, "deepseek-chat");
  EXPECT_FALSE(fields.include_prefix);
  EXPECT_EQ(fields.reply_prefix, "[AI自动回复] ");
  EXPECT_EQ(fields.prompt, DEFAULT_PROMPTS[0].text);
  EXPECT_TRUE(fields.whitelist_mode) << "a doubtful mode shows as on";
  EXPECT_TRUE(fields.whitelist.empty());
  EXPECT_EQ(fields.blacklist, panel_default_settings()["blacklist"].get<std::vector<std::string>>())
      << "never an empty blacklist that the next save would write";
  EXPECT_EQ(fields_from_settings(Settings::parse(R"({"whitelist_mode": "false"})")).whitelist_mode, true);
  // An array is kept even if an item is not a string: the number 2 is turned into the text "2"
  // instead of the list being dropped.
  EXPECT_EQ(fields_from_settings(Settings::parse(R"({"blacklist": ["a", 2]})")).blacklist,
            (std::vector<std::string>{"a", "2"}));
}

TEST(SettingsFields, ListEditorsStartFromTheShownListWhenTheStoredOneIsMalformed) {
  auto settings = Settings::parse(R"({"blacklist": "服务号"})");
  EXPECT_EQ(add_list_entry(settings, "blacklist", "某某群"), ListAdd::added);
  // The malformed value "服务号" is not carried over as an entry; the new name is appended to the
  // default list, the one the user saw on screen.
  Settings expected = panel_default_settings()["blacklist"];
  expected.push_back("某某群");
  EXPECT_EQ(settings["blacklist"], expected);
}

TEST(SettingsFields, AnOpenaiApiLackingModelShowsTheDefaultModel) {
  const auto fields = fields_from_settings(Settings::parse(R"({"openai_api": {"api_key": "k", "api_base": "b"}})"));
  EXPECT_EQ(fields.api_key, "k");
  EXPECT_EQ(fields.api_base, "b");
  EXPECT_EQ(fields.model, "deepseek-chat");
}

TEST(SettingsFields, StoredDelayShowsAsADecimal) {
  const struct {
    const char* json;
    const char* shown;
  } cases[] = {{"0.0", "0.0"}, {"1.5", "1.5"}, {"2.0", "2.0"}, {"25.0", "25.0"}, {"3", "3"}, {"0.1", "0.1"}};
  // The text follows the JSON number's type: the float 2.0 keeps its decimal, while the integer 3
  // shows as "3".
  for (const auto& c : cases) {
    const auto settings = Settings::parse(std::string(R"({"reply_delay_seconds": )") + c.json + "}");
    EXPECT_EQ(fields_from_settings(settings).delay_text, c.shown) << c.json;
  }
}

TEST(SettingsFields, DelayTextReadsAsANumberOrZero) {
  // The whole trimmed text has to be a finite number, otherwise the delay is 0: "1.5s" is not cut
  // down to 1.5, and "inf" and "nan" are refused. A sign is accepted, so "-1" comes back as -1.0
  // and is not clamped here.
  const struct {
    const char* text;
    double value;
  } cases[] = {{"1.5", 1.5}, {" 2 ", 2.0}, {"25", 25.0}, {"abc", 0.0}, {"", 0.0},
               {"1.5s", 0.0}, {"+3.5", 3.5}, {"-1", -1.0}, {"inf", 0.0}, {"nan", 0.0}};
  for (const auto& c : cases) EXPECT_EQ(parse_delay(c.text), c.value) << c.text;
}

TEST(SettingsFields, FullSaveWritesEveryWidgetAndKeepsTheRest) {
  auto settings = Settings::parse(R"({"ai_engine": "openai_api",
      "openai_api": {"api_key": "old", "api_base": "x", "model": "m", "temperature": 1.3, "extra": 1},
      "check_interval_seconds": 1.0, "friend_personas": {"A": "p"}, "saved_window_rect": [1, 2, 500, 400]})");
  // Starting from the loaded fields mirrors the panel's cycle of load, edit and save; engine is
  // the one field left as read.
  auto fields = fields_from_settings(settings);
  fields.api_key = "  sk-new \t";
  fields.api_base = " https://h/v1/ ";
  fields.model = " mimo ";
  fields.include_prefix = true;
  fields.reply_prefix = " [bot] ";
  fields.delay_text = "25";
  fields.prompt = "\n\n  你好\n\n";
  fields.whitelist_mode = false;
  fields.whitelist = {"张三", "李四"};
  fields.blacklist = {"微信团队"};
  store_fields(settings, fields);

  // The section is rebuilt, not merged: the stored temperature 1.3 becomes 0.7 and "extra"
  // disappears. Key, base and model lose their outer blanks, but the base keeps its final slash.
  EXPECT_EQ(settings["openai_api"].dump(),
            R"({"api_key":"sk-new","api_base":"https://h/v1/","model":"mimo","temperature":0.7})");
  EXPECT_EQ(settings["include_prefix"], true);
  // The blanks around the prefix survive, because they are part of what is put before a reply.
  EXPECT_EQ(settings["reply_prefix"], " [bot] ");
  // The type needs its own check, since the JSON library treats the integer 25 and the float 25.0
  // as equal.
  EXPECT_TRUE(settings["reply_delay_seconds"].is_number_float());
  EXPECT_EQ(settings["reply_delay_seconds"], 25.0);
  EXPECT_EQ(settings["system_prompt"], "你好");
  EXPECT_EQ(settings["whitelist_mode"], false);
  EXPECT_EQ(settings["whitelist"], Settings({"张三", "李四"}));
  EXPECT_EQ(settings["blacklist"], Settings({"微信团队"}));
  EXPECT_EQ(settings["friend_personas"], Settings({{"A", "p"}}));
  EXPECT_EQ(settings["saved_window_rect"], Settings({1, 2, 500, 400}));
  // Keys stay where the file had them.
  EXPECT_EQ(settings.begin().key(), "ai_engine");
}

TEST(SettingsFields, ListAddTrimsSkipsBlanksAndDuplicates) {
  auto settings = Settings::parse(R"({"whitelist": ["张三"]})");
  // The rows share one settings object and run in order: the second "李四" is a duplicate only
  // because the first row added it. Names are compared after trimming and with case, so "Ab" and
  // "ab" are two entries.
  const struct {
    const char* text;
    ListAdd result;
  } cases[] = {{"  李四 ", ListAdd::added},
               {"   ", ListAdd::ignored},
               {"张三", ListAdd::already_listed},
               {"李四", ListAdd::already_listed},
               {"Ab", ListAdd::added},
               {"ab", ListAdd::added}};
  for (const auto& c : cases) EXPECT_EQ(add_list_entry(settings, "whitelist", c.text), c.result) << c.text;
  EXPECT_EQ(settings["whitelist"], Settings({"张三", "李四", "Ab", "ab"}));
}

TEST(SettingsFields, ListAddCreatesAMissingList) {
  auto settings = Settings::object();
  EXPECT_EQ(add_list_entry(settings, "blacklist", "服务号"), ListAdd::added);
  EXPECT_EQ(settings["blacklist"], Settings({"服务号"}));
}

TEST(SettingsFields, ListRemoveTakesTheFirstOccurrenceOnly) {
  auto settings = Settings::parse(R"({"blacklist": ["a", "b", "a"]})");
  EXPECT_TRUE(remove_list_entry(settings, "blacklist", "a"));
  EXPECT_EQ(settings["blacklist"], Settings({"b", "a"}));
  EXPECT_FALSE(remove_list_entry(settings, "blacklist", "zzz"));
  // Removing from a list that does not exist reports false, just like a name that is not listed.
  EXPECT_FALSE(remove_list_entry(settings, "whitelist", "b"));
  EXPECT_EQ(settings["blacklist"], Settings({"b", "a"}));
}

}  // namespace
}  // namespace quelora::panel
