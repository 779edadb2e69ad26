// The daemon's typed reading of the settings: fallbacks, the pause's range, and which
// values give a warning.
#include <gtest/gtest.h>

#include <algorithm>

#include "daemon/core/daemon_settings.h"

namespace quelora {
namespace {

// The key keeps the missing-key warning out of the tests that count warnings. The text must be a
// JSON object, because a member is assigned by name.
Settings with_key(const char* json) {
  Settings settings = Settings::parse(json);
  settings["api_key"] = "sk-test";
  return settings;
}

TEST(DaemonSettingsReader, ASoundFileGivesItsValuesAndNoWarning) {
  Settings settings = panel_default_settings();
  settings["openai_api"]["api_key"] = "sk-test";
  settings["whitelist"] = {"张三"};
  settings["include_prefix"] = true;
  const DaemonSettings read = read_daemon_settings(settings);
  // The streamed text is evaluated only when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(read.warnings.empty()) << read.warnings.front();
  EXPECT_EQ(read.whitelist, std::vector<std::string>{"张三"});
  EXPECT_EQ(read.blacklist.size(), 6u);
  EXPECT_TRUE(read.whitelist_mode);
  EXPECT_TRUE(read.follow_unread_badges);
  // The prefix shows up here because include_prefix was set to true above; with the key absent, as
  // in the next test, prefix_in_use() gives an empty text.
  EXPECT_EQ(read.prefix_in_use(), "[AI自动回复] ");
  // The panel's defaults carry 1.0, while the reader's own fallback is 2.0, so this value can only
  // have come from the settings passed in.
  EXPECT_EQ(read.pause_seconds, 1.0);
}

TEST(DaemonSettingsReader, AbsentKeysTakeTheDefaultsOfThePointOfUseSilently) {
  // An absent key is no mistake of the owner's, so the fallback is taken without a warning; a key
  // that is present but null does warn, as the pause cases below show.
  const DaemonSettings read = read_daemon_settings(with_key("{}"));
  EXPECT_TRUE(read.warnings.empty());
  EXPECT_TRUE(read.whitelist_mode);
  EXPECT_TRUE(read.whitelist.empty());
  EXPECT_TRUE(read.blacklist.empty()) << "a file without a blacklist has an empty one";
  EXPECT_TRUE(read.follow_unread_badges);
  EXPECT_EQ(read.prefix_in_use(), "");
  EXPECT_EQ(read.pause_seconds, 2.0);
}

TEST(DaemonSettingsReader, ThePauseIsANonNegativeNumberOfSecondsUpToAnHour) {
  // Numbers written as text count too, with blanks around them or a plus sign in front. Both ends
  // of the range, 0 and 3600, are accepted as they are.
  const std::pair<const char*, double> sound[] = {
      {R"({"check_interval_seconds": 1.0})", 1.0},  {R"({"check_interval_seconds": 0})", 0.0},
      {R"({"check_interval_seconds": "3"})", 3.0},  {R"({"check_interval_seconds": " 2.5 "})", 2.5},
      {R"({"check_interval_seconds": "+4"})", 4.0}, {R"({"check_interval_seconds": 3600})", 3600.0},
  };
  for (const auto& [json, seconds] : sound) {
    const DaemonSettings read = read_daemon_settings(with_key(json));
    EXPECT_EQ(read.pause_seconds, seconds) << json;
    EXPECT_TRUE(read.warnings.empty()) << json;
  }
  // Two outcomes are mixed here. What is no number, or is negative, takes the default 2.0; a
  // number above 3600 is cut to 3600 instead. The last row is the largest unsigned 64-bit integer:
  // read as a signed one it would turn into -1 and end at 2.0, so it must be compared as a large
  // number.
  const std::pair<const char*, double> unusable[] = {
      {R"({"check_interval_seconds": "abc"})", 2.0},
      {R"({"check_interval_seconds": null})", 2.0},
      {R"({"check_interval_seconds": [1]})", 2.0},
      {R"({"check_interval_seconds": -1})", 2.0},
      {R"({"check_interval_seconds": "nan"})", 2.0},
      {R"({"check_interval_seconds": "inf"})", 2.0},
      {R"({"check_interval_seconds": true})", 2.0},
      {R"({"check_interval_seconds": 3600.5})", 3600.0},
      {R"({"check_interval_seconds": 1e300})", 3600.0},
      {R"({"check_interval_seconds": "1e30"})", 3600.0},
      {R"({"check_interval_seconds": 18446744073709551615})", 3600.0},
  };
  for (const auto& [json, seconds] : unusable) {
    const DaemonSettings read = read_daemon_settings(with_key(json));
    EXPECT_EQ(read.pause_seconds, seconds) << json;
    // A fatal check, because the next line indexes the first warning. It leaves the test at the
    // first failing row, so later rows are not tried then.
    ASSERT_EQ(read.warnings.size(), 1u) << json;
    EXPECT_NE(read.warnings[0].find("check_interval_seconds"), std::string::npos) << read.warnings[0];
  }
}

// These keys are stricter than the pause: the text "3" is refused, and a number that is too large
// takes the default instead of the nearest limit, so 1e9 gives 1.5.
TEST(DaemonSettingsReader, OwnerPresenceNumbersOutsideTheirRangeTakeTheirDefaults) {
  struct Case {
    Settings value;
    double quiet;
    bool warned;
  };
  // Zero and 60 are both accepted. A null is warned of, although an absent key gives the same 1.5.
  const std::vector<Case> cases{
      {2.5, 2.5, false}, {3, 3.0, false},  {0.0, 0.0, false},  {60, 60.0, false}, {nullptr, 1.5, true},
      {"3", 1.5, true},  {-1, 1.5, true},  {1e9, 1.5, true},   {true, 1.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const DaemonSettings read = read_daemon_settings({{"owner_quiet_seconds", c.value}});
    EXPECT_EQ(read.owner_presence.owner_quiet_seconds, c.quiet);
    // These settings hold no service key, which adds a warning of its own, so the list is searched
    // for the key's name instead of being tested for emptiness.
    const bool warned = std::any_of(read.warnings.begin(), read.warnings.end(),
                                    [](const std::string& w) { return w.find("owner_quiet_seconds") != std::string::npos; });
    EXPECT_EQ(warned, c.warned);
  }
  const DaemonSettings absent = read_daemon_settings(Settings::object());
  EXPECT_EQ(absent.owner_presence.owner_quiet_seconds, 1.5);
  EXPECT_EQ(absent.owner_presence.owner_wait_max_seconds, 20.0);
  EXPECT_EQ(absent.owner_presence.reply_only_when_away_minutes, 0.0);
  EXPECT_EQ(absent.owner_presence.owner_takeover_minutes, 10.0);
  const DaemonSettings set = read_daemon_settings(
      {{"owner_wait_max_seconds", 5}, {"reply_only_when_away_minutes", 15.5}, {"owner_takeover_minutes", 0}});
  EXPECT_EQ(set.owner_presence.owner_wait_max_seconds, 5.0);
  EXPECT_EQ(set.owner_presence.reply_only_when_away_minutes, 15.5);
  EXPECT_EQ(set.owner_presence.owner_takeover_minutes, 0.0);
  // Cutting to a limit would give some large number of minutes; getting 10 shows that the default
  // was taken.
  EXPECT_EQ(read_daemon_settings({{"owner_takeover_minutes", 5000}}).owner_presence.owner_takeover_minutes, 10.0);
}

// A doubtful value must never widen the circle of people who get replies: a doubtful mode counts
// as whitelist mode, and a doubtful list becomes empty and also turns off the following of unread
// badges.
TEST(DaemonSettingsReader, DoubtfulValuesFailClosed) {
  struct Case {
    const char* json;
    bool whitelist_mode;
    bool follow_unread_badges;
    std::size_t whitelist_size;
  };
  // One bad entry drops the whole list: ["a", 1] leaves no "a" behind, and a null beside a good
  // blacklist name empties the blacklist. Because whoever was meant to be blocked is then unknown,
  // the badges go off as well. In the first two rows the list itself is sound, so it keeps its one
  // entry and the badges stay on.
  const Case cases[] = {
      {R"({"whitelist_mode": "false", "whitelist": ["a"]})", true, true, 1},
      {R"({"whitelist_mode": 0, "whitelist": ["a"]})", true, true, 1},
      {R"({"whitelist_mode": false, "blacklist": "文件传输助手"})", false, false, 0},
      {R"({"whitelist_mode": false, "blacklist": ["文件传输助手", null]})", false, false, 0},
      {R"({"whitelist": ["a", 1]})", true, false, 0},
      {R"({"whitelist": {"a": 1}})", true, false, 0},
  };
  for (const Case& c : cases) {
    const DaemonSettings read = read_daemon_settings(with_key(c.json));
    EXPECT_EQ(read.whitelist_mode, c.whitelist_mode) << c.json;
    EXPECT_EQ(read.follow_unread_badges, c.follow_unread_badges) << c.json;
    EXPECT_EQ(read.whitelist.size(), c.whitelist_size) << c.json;
    EXPECT_TRUE(read.blacklist.empty()) << c.json;
    // Each row has one fault and with_key supplies the service key, so a second warning would mean
    // that one fault is reported twice.
    EXPECT_EQ(read.warnings.size(), 1u) << c.json;
  }
  // Parsed directly, since with_key cannot add a named member to a list. The one warning covers
  // the whole file; no missing key is reported on top of it.
  const DaemonSettings not_an_object = read_daemon_settings(Settings::parse(R"(["张三"])"));
  EXPECT_TRUE(not_an_object.whitelist.empty());
  EXPECT_FALSE(not_an_object.follow_unread_badges);
  EXPECT_EQ(not_an_object.pause_seconds, 2.0);
  EXPECT_EQ(not_an_object.warnings.size(), 1u);
}

TEST(DaemonSettingsReader, ServiceKeysOfTheWrongTypeAndAMissingKeyAreEachWarnedOf) {
  // The first five rows hold a usable key, so their fault is the one named beside them. In the
  // last two the key is empty or a number, and both count as having none.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"api_key": "sk", "api_url": 5})", "api_url"},
      {R"({"api_key": "sk", "api_model": ["m"]})", "api_model"},
      {R"({"api_key": "sk", "openai_api": {"model": 1}})", "openai_api.model"},
      {R"({"openai_api": {"api_key": "sk", "api_base": null}})", "openai_api.api_base"},
      {R"({"api_key": "sk", "friend_personas": ["x"]})", "friend_personas"},
      {R"({"openai_api": {"api_key": ""}})", "API Key"},
      {R"({"api_key": 7})", "API Key"},
  };
  for (const auto& [json, named] : cases) {
    const DaemonSettings read = read_daemon_settings(Settings::parse(json));
    ASSERT_FALSE(read.warnings.empty()) << json;
    // The last warning is the one looked at, so the order in which the reader adds its warnings
    // matters here.
    EXPECT_NE(read.warnings.back().find(named), std::string::npos) << json << ": " << read.warnings.back();
  }
  const DaemonSettings service_not_an_object = read_daemon_settings(Settings::parse(R"({"openai_api": "sk"})"));
  EXPECT_EQ(service_not_an_object.warnings.size(), 2u) << "the object itself, and so no key";
}

}  // namespace
}  // namespace quelora
