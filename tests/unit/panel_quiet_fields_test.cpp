// The quiet-hours and memory tab's fields in the settings file, and "清除对话记忆": new keys
// stay out of a file until the owner sets them, typed windows are kept in their usual form,
// and a clear is counted where the daemon reads it.
#include <gtest/gtest.h>

#include "common/memory_settings.h"
#include "common/quiet_hours.h"
#include "panel/logic/memory_clear.h"
#include "panel/logic/settings_fields.h"
#include "platform/shared_file.h"
#include "platform/sim/sim_protect.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

// Returns the keys in iteration order, so a test can check where newly written keys land as well
// as whether they exist.
std::vector<std::string> keys_of(const Settings& settings) {
  std::vector<std::string> keys;
  for (auto it = settings.begin(); it != settings.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(QuietFields, AnUntouchedFileGainsNoneOfTheNewKeys) {
  Settings settings = panel_default_settings();
  const SettingsFields fields = fields_from_settings(settings);
  EXPECT_EQ(fields.quiet_hours_text, "");
  EXPECT_EQ(fields.stale_minutes_text, "0.0");
  EXPECT_FALSE(fields.remember_across_restarts);
  // Storing fields that still have their default values must not create the keys, so merely saving
  // the panel leaves these three out of the file.
  store_fields(settings, fields);
  for (const char* key : {kQuietHoursKey, kStaleAfterMinutes.key, kRememberAcrossRestartsKey}) {
    EXPECT_FALSE(settings.contains(key)) << key;
  }
}

TEST(QuietFields, SetValuesAreWrittenAfterTheKeysTheFileHeldAndReadBack) {
  Settings settings = panel_default_settings();
  SettingsFields fields = fields_from_settings(settings);
  // Mixes full-width and ASCII separators, stray blanks, empty lines and an hour without its
  // leading zero. The windows are stored as a list in HH:MM form, and the unreadable "bogus" is
  // kept so the owner can still see and correct it.
  fields.quiet_hours_text = " 23:00-7:30， 12:00 - 13:30；bogus\r\n\r\n";
  fields.stale_minutes_text = "60";
  fields.remember_across_restarts = true;
  // Taken before storing. Other fields may add keys of their own, so the later check asks for at
  // least this many ahead of the three new ones.
  const std::size_t held = settings.size();
  store_fields(settings, fields);

  const std::vector<std::string> keys = keys_of(settings);
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{kQuietHoursKey, kStaleAfterMinutes.key, kRememberAcrossRestartsKey}));
  EXPECT_GE(keys.size() - 3, held);
  EXPECT_EQ(settings[kQuietHoursKey], Settings({"23:00-07:30", "12:00-13:30", "bogus"}));
  EXPECT_EQ(settings[kStaleAfterMinutes.key], 60.0);
  EXPECT_EQ(settings[kRememberAcrossRestartsKey], true);

  const SettingsFields shown = fields_from_settings(settings);
  EXPECT_EQ(shown.quiet_hours_text, "23:00-07:30, 12:00-13:30, bogus");
  EXPECT_EQ(shown.stale_minutes_text, "60.0");
  EXPECT_TRUE(shown.remember_across_restarts);

  // Set back to their defaults, keys the file holds stay in it with those values.
  SettingsFields cleared = shown;
  cleared.quiet_hours_text = "";
  cleared.stale_minutes_text = "0";
  cleared.remember_across_restarts = false;
  store_fields(settings, cleared);
  // Because the key is already in the file, clearing the text writes an empty list and does not
  // remove the key.
  EXPECT_EQ(settings[kQuietHoursKey], Settings::array());
  EXPECT_EQ(settings[kStaleAfterMinutes.key], 0.0);
  EXPECT_EQ(settings[kRememberAcrossRestartsKey], false);
}

TEST(QuietFields, ValuesOfTheWrongTypeShowSoTheOwnerCanMendThem) {
  // Each wrong type is handled in its own way: a string in place of the list shows as no windows,
  // a non-numeric delay shows as its own text, and 1 is not taken for true.
  const SettingsFields not_a_list = fields_from_settings(
      Settings::parse(R"({"quiet_hours": "23:00-07:00", "stale_after_minutes": "soon", "remember_across_restarts": 1})"));
  EXPECT_EQ(not_a_list.quiet_hours_text, "");
  EXPECT_EQ(not_a_list.stale_minutes_text, "soon");
  EXPECT_FALSE(not_a_list.remember_across_restarts);
  // Entries that are not strings appear as their JSON text, so they stay visible beside the valid
  // window.
  EXPECT_EQ(fields_from_settings(Settings::parse(R"({"quiet_hours": ["23:00-07:00", 5, null]})")).quiet_hours_text,
            "23:00-07:00, 5, null");
  // Showing "soon" in the field does not make it usable: parsed as a number it gives 0.0, and an
  // oversized value is cut to the maximum.
  EXPECT_EQ(parse_owner_presence_number("soon", kStaleAfterMinutes), 0.0);
  EXPECT_EQ(parse_owner_presence_number("99999", kStaleAfterMinutes), kStaleAfterMinutes.max);
}

TEST(MemoryClear, CountsOnSavesAndRemovesTheFile) {
  TempDir dir;
  const SharedFiles files = shared_files_in(dir.path());
  platform::sim::SimProtect protect;
  // Written once, before the loop, so only the first case has a memory file to remove. The later
  // cases show that a clear also succeeds when there is none.
  ASSERT_TRUE(platform::write_shared_file(files.memory, "quelora-memory 1\nx"));
  const struct {
    Settings before;
    std::int64_t after;
  } cases[] = {{Settings::object(), 1}, {{{kMemoryClearCountKey, 4}}, 5}, {{{kMemoryClearCountKey, "x"}}, 1},
               {{{kMemoryClearCountKey, -3}}, 1}};
  for (const auto& c : cases) {
    Settings settings = c.before;
    const Notice notice = clear_conversation_memory(settings, files, protect);
    EXPECT_EQ(notice.icon, NoticeIcon::information) << c.before.dump();
    EXPECT_EQ(settings[kMemoryClearCountKey], c.after) << c.before.dump();
    // Loads the file again, since the check above sees only the settings in memory.
    EXPECT_EQ(load_panel_config(files.settings, protect)[kMemoryClearCountKey], c.after) << "saved";
    EXPECT_FALSE(std::filesystem::exists(files.memory));
  }
}

TEST(MemoryClear, AFailedSaveLeavesTheSettingsAsTheyWere) {
  TempDir dir;
  // The parent folder does not exist, so writing the settings file fails.
  const SharedFiles files = shared_files_in(dir.path() / "missing folder");
  platform::sim::SimProtect protect;
  Settings settings = {{kMemoryClearCountKey, 2}};
  const Notice notice = clear_conversation_memory(settings, files, protect);
  EXPECT_EQ(notice.icon, NoticeIcon::error);
  EXPECT_EQ(notice.title, "清除失败");
  // The count must be back at 2. A 3 left in memory would go out with the next successful save,
  // after the owner was told that the clear had failed.
  EXPECT_EQ(settings[kMemoryClearCountKey], 2);
}

}  // namespace
}  // namespace quelora::panel
