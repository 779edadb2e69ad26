/*
 * Checks the creation of the panel's desktop shortcut against a simulated shell and real temporary
 * folders. create_desktop_shortcut asks the shell for the Desktop folder, picks the target
 * program, writes the link and reads its target back, then returns the notice to show. The fixture
 * prepares both folders and tells the shell where the Desktop is, so each test only changes what
 * it is about.
 */
#include "panel/logic/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "common/paths.h"
#include "platform/sim/sim_shell.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

// Members are public because the failure table's lambdas reach them through a ShortcutTest
// reference, which protected access would not allow from a test's derived class.
class ShortcutTest : public ::testing::Test {
 public:
  TempDir dir;
  // A Desktop redirected away from the home folder, and a user name outside GBK.
  std::filesystem::path desktop = dir.path() / "D-drive" / "Jörg's Desktop";
  std::filesystem::path workspace = dir.path() / "Jörg" / "Quelora";
  std::filesystem::path panel_exe = workspace / "quelora_bot_gui_dev.exe";
  platform::sim::SimShell shell;

  void SetUp() override {
    std::filesystem::create_directories(desktop);
    std::filesystem::create_directories(workspace);
    shell.set_desktop_folder(path_to_utf8(desktop));
  }
  std::string link() const { return path_to_utf8(desktop / path_from_utf8("Quelora回复-开发版.lnk")); }
};

TEST_F(ShortcutTest, ThePackagedPanelInTheShellsDesktopFolderUnicodeIntact) {
  // The file's mere existence selects it as the target; its content is irrelevant. Without it the
  // link points to panel_exe, as the next test shows.
  std::ofstream(workspace / path_from_utf8("Quelora控制中心.exe")) << "x";
  const auto notice = create_desktop_shortcut(shell, workspace, panel_exe);
  EXPECT_EQ(notice, (Notice{NoticeIcon::information, "创建成功",
                            "🎉 已成功在桌面创建快捷方式！\n\n快捷方式: Quelora回复-开发版.lnk"}));
  ASSERT_EQ(shell.shortcuts().count(link()), 1u);
  const auto& shortcut = shell.shortcuts().at(link());
  const std::string packaged = path_to_utf8(workspace / path_from_utf8("Quelora控制中心.exe"));
  EXPECT_EQ(shortcut.target, packaged);
  EXPECT_EQ(shortcut.arguments, "");
  EXPECT_EQ(shortcut.working_dir, path_to_utf8(workspace));
  EXPECT_EQ(shortcut.icon_file, packaged);
  EXPECT_EQ(shortcut.icon_index, 0);
  EXPECT_EQ(shortcut.description, "Quelora 自动回复 - 开发版");
}

TEST_F(ShortcutTest, WithoutThePackagedPanelTheRunningPanelIsTheTarget) {
  create_desktop_shortcut(shell, workspace, panel_exe);
  ASSERT_EQ(shell.shortcuts().count(link()), 1u);
  EXPECT_EQ(shell.shortcuts().at(link()).target, path_to_utf8(panel_exe));
}

TEST_F(ShortcutTest, EveryFailureIsReportedNeverTheSuccessBox) {
  const struct {
    const char* what;
    std::function<void(ShortcutTest&)> arrange;
    const char* says;
  } cases[] = {
      {"the shell knows no Desktop", [](ShortcutTest& t) { t.shell.set_desktop_folder(""); }, "桌面文件夹"},
      {"the Desktop folder is gone", [](ShortcutTest& t) { std::filesystem::remove_all(t.desktop); }, "桌面文件夹"},
      {"the link cannot be written", [](ShortcutTest& t) { t.shell.set_shortcut_error("access denied (0x80070005)"); },
       "access denied (0x80070005)"},
      {"the link reads back garbled",
       [](ShortcutTest& t) { t.shell.set_shortcut_readback("C:\\J?rg\\Quelora\\Quelora????.exe"); }, "J?rg"},
      {"the link cannot be read back", [](ShortcutTest& t) { t.shell.set_shortcut_readback(""); }, "target read back"},
  };
  for (const auto& c : cases) {
    // Each row starts from a new shell, since a scripted error or readback would otherwise leak
    // into the next row. The folder is created again because one row deletes it, and the new shell
    // must be told its path.
    shell = platform::sim::SimShell();
    std::filesystem::create_directories(desktop);
    shell.set_desktop_folder(path_to_utf8(desktop));
    c.arrange(*this);
    const auto notice = create_desktop_shortcut(shell, workspace, panel_exe);
    EXPECT_EQ(notice.icon, NoticeIcon::error) << c.what;
    EXPECT_EQ(notice.title, "错误") << c.what;
    EXPECT_EQ(notice.text.rfind("创建快捷方式失败: ", 0), 0u) << c.what;
    EXPECT_NE(notice.text.find(c.says), std::string::npos) << c.what << ": " << notice.text;
  }
}

TEST(ShortcutTarget, WindowsPathsCompareWithoutCaseOrSeparatorStyle) {
  EXPECT_TRUE(same_target("C:\\Users\\Jörg\\Q\\Quelora控制中心.EXE", "c:/users/Jörg/Q/Quelora控制中心.exe"));
  // A "?" left by a lossy conversion must count as a different path, or a link to a folder that
  // does not exist would be reported as a success.
  EXPECT_FALSE(same_target("C:\\Users\\J?rg\\Q\\Quelora控制中心.exe", "C:\\Users\\Jörg\\Q\\Quelora控制中心.exe"));
  // Two empty paths do not match, so a target that could not be read back never passes as correct.
  EXPECT_FALSE(same_target("", ""));
}

}  // namespace
}  // namespace quelora::panel
