// The owner's quiet windows as typed into the settings: which texts are windows, which
// minutes of the day they hold (across midnight too), and what the daemon makes of entries
// that are none; the age limit of old texts and the memory's two keys.
#include <gtest/gtest.h>

#include "common/quiet_hours.h"
#include "daemon/core/daemon_settings.h"

namespace quelora {
namespace {

// Minutes since midnight, so at(7, 30) is 450 and the last minute of the day is 1439.
constexpr int at(int hour, int minute) { return hour * 60 + minute; }

TEST(QuietWindowText, WindowsAndTextsThatAreNone) {
  const struct {
    const char* text;
    // Empty for a text that is no window. An end of 24:00 is held as 0, so "22:00-24:00" is {1320,
    // 0}; by the same rule "00:00-24:00" would be {0, 0}, with start and end equal, and is refused
    // like "08:00-08:00". The hour may have one digit, the minute needs two.
    std::optional<QuietWindow> window;
  } cases[] = {
      {"23:00-07:30", QuietWindow{at(23, 0), at(7, 30)}},
      {" 7:05 - 08:30 ", QuietWindow{at(7, 5), at(8, 30)}},
      {"22:00-24:00", QuietWindow{at(22, 0), 0}},  // to the end of the day
      {"00:00-00:01", QuietWindow{0, 1}},
      {"08:00-08:00", std::nullopt},  // never, or all day: not said
      {"00:00-24:00", std::nullopt},
      {"24:00-06:00", std::nullopt},
      {"23:60-01:00", std::nullopt},
      {"23:00", std::nullopt},
      {"23:00-", std::nullopt},
      {"23:00-07:00-08:00", std::nullopt},
      {"123:00-07:00", std::nullopt},
      {"23:0-07:00", std::nullopt},
      {"ab:cd-ef:gh", std::nullopt},
      {"２３:００-07:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_quiet_window(c.text), c.window) << c.text;
}

TEST(QuietWindowText, WrittenBackInTheFormItWasReadIn) {
  // The hour is padded to two digits. An end of 24:00 comes back as 00:00, which is harmless
  // because both texts parse to the same window, as the last line checks.
  EXPECT_EQ(format_quiet_window(*parse_quiet_window("7:05-23:59")), "07:05-23:59");
  EXPECT_EQ(format_quiet_window(*parse_quiet_window("22:00-24:00")), "22:00-00:00");
  EXPECT_EQ(parse_quiet_window("22:00-00:00"), parse_quiet_window("22:00-24:00"));
}

// The start minute belongs to the window and the end minute does not: 12:00-13:30 holds 720 to
// 809. When the end is not after the start the window wraps, so 23:00-07:00, or {1380, 420}, holds
// minutes from 1380 on and those below 420. With an end of 0, minute 0 is already outside.
TEST(QuietWindowMinutes, StartHeldEndNotAcrossMidnightToo) {
  const struct {
    const char* window;
    int minute;
    bool quiet;
  } cases[] = {
      {"23:00-07:00", at(22, 59), false}, {"23:00-07:00", at(23, 0), true},  {"23:00-07:00", at(23, 59), true},
      {"23:00-07:00", at(0, 0), true},    {"23:00-07:00", at(6, 59), true},  {"23:00-07:00", at(7, 0), false},
      {"23:00-07:00", at(12, 0), false},  {"12:00-13:30", at(11, 59), false}, {"12:00-13:30", at(12, 0), true},
      {"12:00-13:30", at(13, 29), true},  {"12:00-13:30", at(13, 30), false}, {"22:00-24:00", at(23, 59), true},
      {"22:00-24:00", at(0, 0), false},   {"00:00-00:01", at(0, 0), true},    {"00:00-00:01", at(0, 1), false},
  };
  for (const auto& c : cases) {
    // The result is dereferenced unchecked, so a new row must hold a text that parses.
    EXPECT_EQ(parse_quiet_window(c.window)->contains(c.minute), c.quiet) << c.window << " at minute " << c.minute;
  }
  // The window itself is returned, not just a yes or no. These two do not overlap, so nothing here
  // fixes which one wins when both hold a minute.
  const std::vector<QuietWindow> two = {*parse_quiet_window("12:00-13:00"), *parse_quiet_window("23:00-07:00")};
  EXPECT_EQ(quiet_window_at(two, at(3, 0)), two[1]);
  EXPECT_EQ(quiet_window_at(two, at(12, 30)), two[0]);
  EXPECT_EQ(quiet_window_at(two, at(8, 0)), std::nullopt);
}

TEST(DaemonSettingsReader, QuietHoursKeepTheUsableWindowsAndWarnOfEachOtherEntry) {
  // Unlike the contact lists, a bad entry here costs only itself: the good windows on either side
  // are kept, in their order.
  const DaemonSettings read =
      read_daemon_settings({{"quiet_hours", {"23:00-07:00", "bogus", 5, "12:00-12:00", "12:30-13:00"}}});
  EXPECT_EQ(read.quiet_hours, (std::vector<QuietWindow>{{at(23, 0), at(7, 0)}, {at(12, 30), at(13, 0)}}));
  ASSERT_EQ(read.warnings.size(), 4u);  // three entries and the missing service key
  // Warnings follow the order of the entries. A text is shown in quotes and the number 5 without,
  // so the owner can tell which type the file holds.
  EXPECT_NE(read.warnings[0].find("\"bogus\" 不是 HH:MM-HH:MM"), std::string::npos) << read.warnings[0];
  EXPECT_NE(read.warnings[1].find(" 5 不是"), std::string::npos) << read.warnings[1];
  EXPECT_NE(read.warnings[2].find("\"12:00-12:00\""), std::string::npos) << read.warnings[2];

  // A valid window given as a bare text is still not a list and is not taken as one. Its warning
  // is read from the front, as the missing key adds another.
  const DaemonSettings not_a_list = read_daemon_settings({{"quiet_hours", "23:00-07:00"}});
  EXPECT_TRUE(not_a_list.quiet_hours.empty());
  EXPECT_EQ(not_a_list.warnings.front(), "⚠️ 设置 quiet_hours 应为时段的列表（如 \"23:00-07:30\"），文件里是文字：没有免打扰时段");
  EXPECT_TRUE(read_daemon_settings(Settings::object()).quiet_hours.empty());
}

TEST(DaemonSettingsReader, StaleAfterMinutesIsANumberUpToAWeekElseOff) {
  // The limit is 7 * 24 * 60 = 10080 minutes and is itself accepted. One minute more switches the
  // limit off instead of being cut to a week, and the text "60" is refused.
  const struct {
    Settings value;
    double minutes;
    bool warned;
  } cases[] = {{60, 60.0, false}, {0, 0.0, false}, {10080, 10080.0, false}, {10081, 0.0, true},
               {-1, 0.0, true},   {"60", 0.0, true}, {nullptr, 0.0, true}};
  for (const auto& c : cases) {
    // With a key given, a non-empty list of warnings can only come from the value under test.
    const DaemonSettings read = read_daemon_settings({{"stale_after_minutes", c.value}, {"api_key", "k"}});
    EXPECT_EQ(read.stale_after_minutes, c.minutes) << c.value.dump();
    EXPECT_EQ(!read.warnings.empty(), c.warned) << c.value.dump();
  }
  EXPECT_EQ(read_daemon_settings(Settings::object()).stale_after_minutes, 0.0);
}

TEST(DaemonSettingsReader, TheMemoryKeysFailTowardsForgetting) {
  // The count runs up to the largest signed 64-bit integer. One more, 9223372036854775808, would
  // become negative if it were simply converted, so it has to be refused and gives 0. A remember
  // flag that is not a boolean leaves remembering off.
  const struct {
    Settings file;
    bool remember;
    std::int64_t clears;
    bool warned;
  } cases[] = {
      {Settings::object(), false, 0, false},
      {{{"remember_across_restarts", true}, {"memory_clear_count", 3}}, true, 3, false},
      {Settings::parse(R"({"memory_clear_count": 9223372036854775807})"), false, 9223372036854775807, false},
      {{{"remember_across_restarts", "yes"}}, false, 0, true},
      {{{"memory_clear_count", -1}}, false, 0, true},
      {{{"memory_clear_count", 2.5}}, false, 0, true},
      {Settings::parse(R"({"memory_clear_count": 9223372036854775808})"), false, 0, true},
  };
  for (const auto& c : cases) {
    // A copy, because the table's rows are const and the service key must be added.
    Settings file = c.file;
    file["api_key"] = "k";
    const DaemonSettings read = read_daemon_settings(file);
    EXPECT_EQ(read.remember_across_restarts, c.remember) << c.file.dump();
    EXPECT_EQ(read.memory_clear_count, c.clears) << c.file.dump();
    EXPECT_EQ(!read.warnings.empty(), c.warned) << c.file.dump();
  }
}

}  // namespace
}  // namespace quelora
