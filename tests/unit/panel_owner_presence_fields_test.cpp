// The settings that keep the daemon from interrupting the owner, on the settings tab.
#include <gtest/gtest.h>

#include "panel/logic/settings_fields.h"

namespace quelora::panel {
namespace {

// A missing key shows its default, while a stored 0.0 is a real value and stays 0.0. Whole numbers
// gain a decimal, so the stored integer 45 shows as 45.0.
TEST(OwnerPresenceFields, ShownFromTheFileOrAsTheirDefaults) {
  const auto missing = fields_from_settings(Settings::object());
  EXPECT_EQ(missing.owner_quiet_text, "1.5");
  EXPECT_EQ(missing.owner_wait_max_text, "20.0");
  EXPECT_EQ(missing.away_minutes_text, "0.0");
  EXPECT_EQ(missing.takeover_minutes_text, "10.0");

  const auto stored = fields_from_settings(Settings::parse(
      R"({"owner_quiet_seconds": 0.0, "owner_wait_max_seconds": 45, "reply_only_when_away_minutes": 12.5})"));
  EXPECT_EQ(stored.owner_quiet_text, "0.0");
  EXPECT_EQ(stored.owner_wait_max_text, "45.0");
  EXPECT_EQ(stored.away_minutes_text, "12.5");
}

TEST(OwnerPresenceFields, TypedTextIsSavedAsANumberInRange) {
  const struct {
    const char* text;
    // Blanks are trimmed and 0 is accepted. Text that is no number, empty text and negative
    // numbers give the default 1.5, while 100 is cut to the maximum of 60.
    double quiet;  // as saved for owner_quiet_seconds (default 1.5, at most 60)
  } cases[] = {{"2", 2.0}, {" 0 ", 0.0}, {"0.5", 0.5}, {"abc", 1.5}, {"", 1.5}, {"-3", 1.5}, {"100", 60.0}};
  for (const auto& c : cases) {
    auto settings = Settings::object();
    auto fields = fields_from_settings(settings);
    fields.owner_quiet_text = c.text;
    store_fields(settings, fields);
    // Even a typed "2" has to be stored as a floating-point number, not as an integer.
    EXPECT_TRUE(settings["owner_quiet_seconds"].is_number_float()) << c.text;
    EXPECT_EQ(settings["owner_quiet_seconds"], c.quiet) << c.text;
  }

  auto settings = Settings::parse(R"({"check_interval_seconds": 1.0})");
  auto fields = fields_from_settings(settings);
  fields.owner_wait_max_text = "30";
  // Far above the limit, so it is saved as 1440 minutes, one full day.
  fields.away_minutes_text = "1e9";
  fields.takeover_minutes_text = "0";
  store_fields(settings, fields);
  // This field was not edited and the file had no such key, yet storing writes its default; the
  // unrelated check_interval_seconds below is left alone.
  EXPECT_EQ(settings["owner_quiet_seconds"], 1.5);
  EXPECT_EQ(settings["owner_wait_max_seconds"], 30.0);
  EXPECT_EQ(settings["reply_only_when_away_minutes"], 24.0 * 60.0);
  EXPECT_EQ(settings["owner_takeover_minutes"], 0.0);
  EXPECT_EQ(settings["check_interval_seconds"], 1.0);
}

}  // namespace
}  // namespace quelora::panel
