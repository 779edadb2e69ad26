/*
 * Exercises the logon entry behind the panel's autostart checkbox, the flag that marks a logon
 * start, and the small file that carries the daemon's state from one panel run to the next. A
 * simulated entry store takes the place of the system's and can be told to refuse changes. In
 * set_autostart an empty result means success, and a value is the notice to show.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/paths.h"
#include "panel/logic/autostart.h"
#include "platform/sim/sim_startup_entries.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

TEST(Autostart, TheCheckboxAddsAndRemovesTheLogonEntryForThisPanel) {
  platform::sim::SimStartupEntries entries;
  const auto panel = path_from_utf8("C:\\Program Files\\Quelora 回复\\Quelora控制中心.exe");
  EXPECT_FALSE(autostart_enabled(entries, panel));

  EXPECT_EQ(set_autostart(entries, panel, true), std::nullopt);
  // The entry's name is the executable's name without its extension. The path is quoted because it
  // contains spaces, which would otherwise split the command.
  EXPECT_EQ(entries.entries().at("Quelora控制中心"),
            "\"C:\\Program Files\\Quelora 回复\\Quelora控制中心.exe\" --autostart");
  EXPECT_TRUE(autostart_enabled(entries, panel));
  // An entry left by a panel in another folder is not this one's.
  EXPECT_FALSE(autostart_enabled(entries, path_from_utf8("D:\\Quelora\\Quelora控制中心.exe")));

  EXPECT_EQ(set_autostart(entries, panel, false), std::nullopt);
  EXPECT_TRUE(entries.entries().empty());
  EXPECT_FALSE(autostart_enabled(entries, panel));
  EXPECT_EQ(set_autostart(entries, panel, false), std::nullopt) << "removing a missing entry is no failure";
}

TEST(Autostart, ARefusedChangeIsReportedAndNothingUnsafeIsWritten) {
  platform::sim::SimStartupEntries entries;
  const auto panel = path_from_utf8("C:\\Quelora\\Quelora控制中心.exe");
  entries.refuse_changes(true);
  const auto refused = set_autostart(entries, panel, true);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->title, "错误");
  EXPECT_TRUE(entries.entries().empty());

  entries.refuse_changes(false);
  ASSERT_EQ(set_autostart(entries, panel, true), std::nullopt);
  entries.refuse_changes(true);
  // A refused removal must leave the entry in place, so the state read back still says enabled.
  EXPECT_TRUE(set_autostart(entries, panel, false).has_value());
  EXPECT_TRUE(autostart_enabled(entries, panel));

  // A quote would end the quoted path early and let the rest pass for arguments.
  entries.refuse_changes(false);
  EXPECT_EQ(autostart_command(path_from_utf8("C:\\a\" --x \"b\\Quelora控制中心.exe")), std::nullopt);
  // The store accepts changes here, so this failure comes from the path alone.
  EXPECT_TRUE(set_autostart(entries, path_from_utf8("C:\\a\"b\\Quelora控制中心.exe"), true).has_value());
}

TEST(Autostart, OnlyTheLogonFlagAsksForTheLogonStart) {
  EXPECT_TRUE(started_at_logon({"--autostart"}));
  EXPECT_FALSE(started_at_logon({}));
  // The argument list must be exactly this one flag, and its case matters.
  EXPECT_FALSE(started_at_logon({"--autostart", "x"}));
  EXPECT_FALSE(started_at_logon({"--Autostart"}));
}

TEST(Autostart, TheDaemonsStateAtTheLastCloseIsRemembered) {
  TempDir dir;
  const auto state = dir.path() / "quelora_panel_state.txt";
  EXPECT_FALSE(daemon_ran_at_last_close(state)) << "no file: nothing to resume";
  remember_daemon_running(state, true);
  EXPECT_TRUE(daemon_ran_at_last_close(state));
  remember_daemon_running(state, false);
  EXPECT_FALSE(daemon_ran_at_last_close(state));
  // Content that is not recognised reads as not running, the same answer as a missing file.
  std::ofstream(state, std::ios::binary) << "garbage";
  EXPECT_FALSE(daemon_ran_at_last_close(state));
}

}  // namespace
}  // namespace quelora::panel
