#include "panel/logic/desktop_shortcut.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>

#include "common/unicode_text.h"
#include "platform/sim/sim_shell.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

// GBK through the C library's converter; "" for a character GBK cannot hold.
std::string gbk_char(char32_t c) {
  std::string in = encode_utf8(std::u32string(1, c));
  iconv_t cd = iconv_open("GBK", "UTF-8");
  char out[8];
  char* in_ptr = in.data();
  char* out_ptr = out;
  std::size_t in_left = in.size();
  std::size_t out_left = sizeof out;
  const auto result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  return result == static_cast<std::size_t>(-1) ? std::string() : std::string(out, out_ptr);
}

TEST(ShortcutScript, EightLinesWithCrLf) {
  const ShortcutPlan plan{"C:/Users/u/Desktop/Quelora回复-开发版.lnk", "C:/Q/Quelora控制中心.exe", "C:/Q",
                          "C:/Q/Quelora控制中心.exe,0"};
  EXPECT_EQ(shortcut_script_text(plan),
            "Set WshShell = CreateObject(\"WScript.Shell\")\r\n"
            "Set oShortcut = WshShell.CreateShortcut(\"C:/Users/u/Desktop/Quelora回复-开发版.lnk\")\r\n"
            "oShortcut.TargetPath = \"C:/Q/Quelora控制中心.exe\"\r\n"
            "oShortcut.Arguments = \"\"\r\n"
            "oShortcut.WorkingDirectory = \"C:/Q\"\r\n"
            "oShortcut.IconLocation = \"C:/Q/Quelora控制中心.exe,0\"\r\n"
            "oShortcut.Description = \"Quelora 自动回复 - 开发版\"\r\n"
            "oShortcut.Save\r\n");
}

TEST(ShortcutScript, AQuoteInAValueCannotEndItsStringLiteral) {
  const ShortcutPlan plan{"d/a.lnk", "t\")\r\nCreateObject(\"x", "w", "i"};
  const auto text = shortcut_script_text(plan);
  EXPECT_NE(text.find("oShortcut.TargetPath = \"t\"\")\r\nCreateObject(\"\"x\"\r\n"), std::string::npos);
}

TEST(ShortcutScript, GbkBytesDropWhatGbkCannotHold) {
  const struct {
    std::string utf8;
    std::string gbk;
  } cases[] = {
      {"ab\r\n", "ab\r\n"},
      {"回复", "\xbb\xd8\xb8\xb4"},
      {"C:\\用户😀\\x", "C:\\\xd3\xc3\xbb\xa7\\x"},
      {"控制中心", "\xbf\xd8\xd6\xc6\xd6\xd0\xd0\xc4"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_script(c.utf8, gbk_char), c.gbk) << c.utf8;
}

TEST(ShortcutPlanning, PackagedPanelOrTheRunningOne) {
  TempDir dir;
  const auto home = dir.path() / "home";
  auto plan = plan_desktop_shortcut(home, dir.path(), dir.path() / "quelora_bot_gui_dev.exe");
  EXPECT_EQ(plan.shortcut_file, home / "Desktop" / "Quelora回复-开发版.lnk");
  EXPECT_EQ(plan.target, dir.path() / "quelora_bot_gui_dev.exe");
  EXPECT_EQ(plan.icon_location, (dir.path() / "quelora_bot_gui_dev.exe").string() + ",0");
  std::ofstream(dir.path() / "Quelora控制中心.exe") << "x";
  plan = plan_desktop_shortcut(home, dir.path(), dir.path() / "quelora_bot_gui_dev.exe");
  EXPECT_EQ(plan.target, dir.path() / "Quelora控制中心.exe");
  EXPECT_EQ(plan.working_dir, dir.path());
}

class ShortcutTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::sim::SimShell shell;
  std::string script_seen;
  ShortcutContext context{shell, gbk_char, dir.path() / "home", dir.path(), dir.path() / "panel.exe"};
  std::filesystem::path script = dir.path() / "_tmp_sc.vbs";
};

TEST_F(ShortcutTest, RunsTheScriptHostAndRemovesTheScript) {
  const auto notice = create_desktop_shortcut(context);
  EXPECT_EQ(notice, (Notice{NoticeIcon::information, "创建成功",
                            "🎉 已成功在桌面创建快捷方式！\n\n快捷方式: Quelora回复-开发版.lnk"}));
  ASSERT_EQ(shell.runs().size(), 1u);
  EXPECT_EQ(shell.runs()[0].command_line, "cscript //nologo \"" + script.string() + "\"");
  EXPECT_FALSE(std::filesystem::exists(script));
}

TEST_F(ShortcutTest, AScriptHostThatCannotStartIsAnErrorAndLeavesNoScript) {
  shell.set_run_result(-1);
  const auto notice = create_desktop_shortcut(context);
  EXPECT_EQ(notice.title, "错误");
  EXPECT_EQ(notice.text.rfind("创建快捷方式失败: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(script));
}

TEST_F(ShortcutTest, AnUnwritableScriptDoesNotRunTheScriptHost) {
  std::filesystem::create_directory(script);  // a folder where the script should go
  const auto notice = create_desktop_shortcut(context);
  EXPECT_EQ(notice.icon, NoticeIcon::error);
  EXPECT_TRUE(shell.runs().empty());
}

}  // namespace
}  // namespace quelora::panel
