/*
 * Checks how settings are written to disk, read back and turned into the address, key and model of
 * the reply service. Settings pass through save_panel_config into CRLF text with protected keys,
 * and come back through either of two loaders that treat a file differently. The panel's loader
 * lays the file's members over its defaults and reports why a file is unusable; the daemon's takes
 * a readable file as it stands and otherwise uses its own fallback. The file tests share a fixture
 * with a fresh directory and a protector that reverses text.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

// Reversible stand-in for the per-user protection service; "fail" cannot be unprotected.
class ReversingProtect final : public platform::Protect {
 public:
  // Reversing twice gives the text back, and "sk-secret" becomes "terces-ks", so a search of the
  // saved file for the plain key proves something.
  std::optional<std::string> protect(const std::string& plain) override { return std::string(plain.rbegin(), plain.rend()); }
  std::optional<std::string> unprotect(const std::string& blob) override {
    // "liaf" is what protect makes of "fail"; refusing it here lets a test have a blob that was
    // written properly but cannot be opened.
    if (blob == "liaf") return std::nullopt;
    return std::string(blob.rbegin(), blob.rend());
  }
};

// Binary mode keeps line ends as they are on disk; text mode on Windows would turn CRLF into LF.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is on disk before a
  // loader opens the file.
  std::ofstream(file, std::ios::binary) << text;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // Must stay above file, whose initialiser uses dir.path(): members are initialised in the order
  // of their declaration.
  TempDir dir;
  std::filesystem::path file = dir.path() / "quelora_config_dev.json";
  ReversingProtect protect;
};

TEST(SettingsFormat, WritesTheHouseForm) {
  Settings s = Settings::object();
  s["name"] = "微信 \"好友\" 😀\n第二行";
  s["ratio"] = 0.7;
  s["whole"] = 1.0;
  s["zero"] = 0.0;
  s["count"] = 3;
  s["flag"] = false;
  s["empty_list"] = Settings::array();
  s["empty_object"] = Settings::object();
  s["list"] = {"a", "b"};
  s["nested"] = {{"k", 1}};
  s["last"] = nullptr;
  // Members keep the order in which they were added, a whole double keeps its ".0" so that it
  // reads back as a double, text outside ASCII is not escaped, empty containers stay on one line,
  // and there is no line end after the last brace.
  const std::string expected =
      "{\r\n"
      "    \"name\": \"微信 \\\"好友\\\" 😀\\n第二行\",\r\n"
      "    \"ratio\": 0.7,\r\n"
      "    \"whole\": 1.0,\r\n"
      "    \"zero\": 0.0,\r\n"
      "    \"count\": 3,\r\n"
      "    \"flag\": false,\r\n"
      "    \"empty_list\": [],\r\n"
      "    \"empty_object\": {},\r\n"
      "    \"list\": [\r\n"
      "        \"a\",\r\n"
      "        \"b\"\r\n"
      "    ],\r\n"
      "    \"nested\": {\r\n"
      "        \"k\": 1\r\n"
      "    },\r\n"
      "    \"last\": null\r\n"
      "}";
  EXPECT_EQ(format_settings(s), expected);
}

TEST_F(SettingsFileTest, DaemonFallsBackWhenTheFileCannotBeUsed) {
  const Settings fallback = daemon_fallback_settings();
  // Nothing has been written yet, so this is the case of a first start.
  EXPECT_EQ(load_daemon_config(file, protect), fallback) << "missing file";
  // A byte order mark before good JSON, broken JSON, and invalid UTF-8: C3 opens a two-byte
  // character, but 28 cannot continue one.
  for (const std::string& text : {std::string("\xEF\xBB\xBF{}"), std::string("{not json"),
                                  std::string("{\"whitelist\": [\"\xC3\x28\"]}")}) {
    write_all(file, text);
    EXPECT_EQ(load_daemon_config(file, protect), fallback) << text;
  }
  // With the key left out, read_daemon_settings applies its own pause of 2.0 seconds; the panel's
  // defaults would give 1.0.
  EXPECT_FALSE(fallback.contains("check_interval_seconds"));
  EXPECT_EQ(fallback["blacklist"].size(), 5u);
}

TEST_F(SettingsFileTest, DaemonUsesAReadableFileUnchanged) {
  write_all(file, R"({"whitelist": ["张三"], "extra": 1})");
  const Settings s = load_daemon_config(file, protect);
  // Comparing the dumped text checks the order of members too, and shows that no defaults were
  // mixed in.
  EXPECT_EQ(s.dump(), R"({"whitelist":["张三"],"extra":1})");
  write_all(file, "[1, 2]");
  // The list is passed on so that read_daemon_settings can answer it with closed settings and a
  // warning.
  EXPECT_TRUE(load_daemon_config(file, protect).is_array()) << "a non-object top level is kept as it is";
}

TEST_F(SettingsFileTest, PanelSaveProtectsKeysAndBothReadersGetThemBack) {
  Settings s = panel_default_settings();
  // One key is filled and the other empty, so the save has to treat the nested and the top-level
  // place separately.
  s["openai_api"]["api_key"] = "sk-secret";
  s["api_key"] = "";
  ASSERT_EQ(save_panel_config(file, s, protect), "");
  const std::string text = read_all(file);
  EXPECT_EQ(text.find("sk-secret"), std::string::npos) << "the key never stands in the clear";
  EXPECT_NE(text.find("\"api_key\": \"\""), std::string::npos) << "an empty key stays empty";
  EXPECT_EQ(load_panel_config(file, protect)["openai_api"]["api_key"], "sk-secret");
  EXPECT_EQ(load_daemon_config(file, protect)["openai_api"]["api_key"], "sk-secret");
  EXPECT_EQ(s["openai_api"]["api_key"], "sk-secret") << "the in-memory copy keeps the plain key";
}

TEST_F(SettingsFileTest, KeysInTheClearAreUsedAndUnreadableOnesCountAsEmpty) {
  // A value without the "dpapi:" mark is used as it stands. The marked one cannot be unprotected,
  // and only that key is lost; the rest of the file still counts.
  write_all(file, R"({"openai_api": {"api_key": "plain-key"}, "api_key": "dpapi:bGlhZg=="})");
  const Settings s = load_daemon_config(file, protect);
  EXPECT_EQ(s["openai_api"]["api_key"], "plain-key");
  EXPECT_EQ(s["api_key"], "") << "a blob of another user unprotects to nothing";
}

TEST_F(SettingsFileTest, PanelMergesTheFileShallowlyAndKeepsForeignMembersInPlace) {
  write_all(file, R"({"friend_personas": {"张三": "老同学"}, "openai_api": {"model": "m1"}, "whitelist": ["张三"], "api_url": "http://x"})");
  std::string error;
  Settings s = load_panel_config(file, protect, &error);
  EXPECT_EQ(error, "");
  // The model is the only member left, so the default address is gone from the panel's copy;
  // resolve_service_settings supplies one when api_base is absent.
  EXPECT_EQ(s["openai_api"].dump(), R"({"model":"m1"})") << "openai_api is replaced as a whole";
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  // Defaults come first in their own order, and a member the file also has, such as whitelist,
  // changes value without moving. Members known only to the file follow in the file's order.
  const std::vector<std::string> expected{"ai_engine", "openai_api", "system_prompt", "reply_prefix",
                                          "include_prefix", "whitelist_mode", "whitelist", "blacklist",
                                          "reply_delay_seconds", "check_interval_seconds", "auto_focus_wechat",
                                          "friend_personas", "api_url"};
  EXPECT_EQ(keys, expected);
  ASSERT_EQ(save_panel_config(file, s, protect), "");
  EXPECT_EQ(load_panel_config(file, protect), s) << "a save and a re-read change nothing";
  EXPECT_NE(read_all(file).find("\"check_interval_seconds\": 1.0"), std::string::npos);
}

TEST_F(SettingsFileTest, PanelFallsBackToDefaultsAndReportsWhy) {
  // The list "[]" is valid JSON, yet the panel refuses it because it needs members to merge; the
  // daemon's loader keeps such a file.
  for (const std::string& text : {std::string("\xEF\xBB\xBF{}"), std::string("[]"), std::string("{")}) {
    write_all(file, text);
    std::string error;
    EXPECT_EQ(load_panel_config(file, protect, &error), panel_default_settings()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST_F(SettingsFileTest, SaveFailureIsReportedAndLeavesTheFileAsItWas) {
  // The save does not create missing directories; it returns a reason, where an empty text means
  // success.
  const auto missing_dir = dir.path() / "no" / "such" / "dir" / "quelora_config_dev.json";
  EXPECT_NE(save_panel_config(missing_dir, panel_default_settings(), protect), "");

  write_all(file, "{}");
  // On POSIX systems a rename over a file asks only for rights on its directory, so a save by way
  // of a temporary file must look at the target itself to respect this.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_NE(save_panel_config(file, panel_default_settings(), protect), "") << "a read-only file is not replaced";
  EXPECT_EQ(read_all(file), "{}");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "quelora_config_dev.json.tmp"));
}

TEST(ServiceResolution, FollowsOverridesAndUrlForms) {
  struct Case {
    const char* json;
    const char* url;
    const char* key;
    const char* model;
  };
  const Case cases[] = {
      {R"({})", "https://api.deepseek.com/v1/chat/completions", "", "deepseek-chat"},
      {R"({"openai_api": {"api_base": "http://h/v1/", "api_key": "k1", "model": "m1"}})", "http://h/v1/chat/completions", "k1", "m1"},
      {R"({"openai_api": {"api_base": "http://h/v1///"}})", "http://h/v1/chat/completions", "", "deepseek-chat"},
      {R"({"openai_api": {"api_base": "http://h/chat/completions"}})", "http://h/chat/completions", "", "deepseek-chat"},
      {R"({"openai_api": {"api_base": "", "model": ""}})", "/chat/completions", "", ""},
      {R"({"api_url": "http://top", "openai_api": {"api_base": "http://h"}})", "http://top/chat/completions", "", "deepseek-chat"},
      {R"({"api_url": "", "openai_api": {"api_base": "http://h"}})", "http://h/chat/completions", "", "deepseek-chat"},
      {R"({"api_key": "top", "openai_api": {"api_key": "k1"}})", "https://api.deepseek.com/v1/chat/completions", "top", "deepseek-chat"},
      {R"({"api_key": "", "openai_api": {"api_key": "k1"}})", "https://api.deepseek.com/v1/chat/completions", "k1", "deepseek-chat"},
      {R"({"api_model": "m2", "openai_api": {"model": "m1"}})", "https://api.deepseek.com/v1/chat/completions", "", "m2"},
  };
  for (const Case& c : cases) {
    const ServiceSettings s = resolve_service_settings(Settings::parse(c.json));
    EXPECT_EQ(s.url, c.url) << c.json;
    EXPECT_EQ(s.key, c.key) << c.json;
    EXPECT_EQ(s.model, c.model) << c.json;
  }
}

}  // namespace
}  // namespace quelora
