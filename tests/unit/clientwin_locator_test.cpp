// Finding the chat client's main window: candidates by class, the "Weixin" shell window
// hidden and ranked last, enumeration order, the major version.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "clientwin/window_locator.h"
#include "platform/sim/sim_desktop.h"

namespace quelora {
namespace {

using platform::ShowCommand;
using platform::WindowHandle;
using platform::sim::SimDesktop;
using platform::sim::SimWindow;

struct Win {
  std::string class_name;
  std::string title;
};

struct LocatorCase {
  const char* name;
  std::vector<Win> windows;  // in enumeration order
  int chosen;                // index into windows, -1 for none
  std::optional<int> version;
  std::vector<int> hidden;  // indices hidden by the lookup
};

class LocatorTable : public ::testing::TestWithParam<LocatorCase> {};

TEST_P(LocatorTable, ChoosesAndHides) {
  const LocatorCase& c = GetParam();
  SimDesktop desktop;
  std::vector<WindowHandle> handles;
  for (const Win& w : c.windows) {
    SimWindow window;
    window.class_name = w.class_name;
    window.title = w.title;
    window.rect = {0, 0, 800, 600};
    handles.push_back(desktop.add_window(window));
  }

  const ClientWindow found = get_wechat_hwnd(desktop);

  EXPECT_EQ(found.handle, c.chosen < 0 ? 0 : handles[c.chosen]);
  EXPECT_EQ(found.version, c.version);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const bool expect_hidden = std::find(c.hidden.begin(), c.hidden.end(), static_cast<int>(i)) != c.hidden.end();
    EXPECT_EQ(desktop.find(handles[i])->visible, !expect_hidden) << "window " << i;
  }
}

const LocatorCase kLocatorCases[] = {
    {"NoWindows", {}, -1, std::nullopt, {}},
    {"NoClient", {{"Notepad", "Untitled"}, {"Chrome_WidgetWin_1", "Weixin"}}, -1, std::nullopt, {}},
    {"OnlyShellIsHiddenAndReturned", {{"Qt51514QWindowIcon", "Weixin"}}, 0, 4, {0}},
    {"ShellBeforeMainWindow",
     {{"Qt51514QWindowIcon", "Weixin"}, {"Qt51514QWindowIcon", "微信"}},
     1, 4, {0}},
    {"TwoShellsFirstReturnedBothHidden",
     {{"Qt51514QWindowIcon", "Weixin"}, {"WeChatMainWndForPC", "Weixin"}},
     0, 4, {0, 1}},
    {"TwoMainWindowsFirstWins", {{"WeChatMainWndForPC", "微信"}, {"Qt51514QWindowIcon", "微信"}}, 0, 3, {}},
    {"LowerCaseTitleIsNoShell", {{"Qt51514QWindowIcon", "weixin"}, {"Qt51514QWindowIcon", "微信"}}, 0, 4, {}},
    {"TrailingBlankIsNoShell", {{"WeChatMainWndForPC", "Weixin "}, {"WeChatMainWndForPC", "微信"}}, 0, 3, {}},
    {"BothClassNamesGiveVersion4", {{"QtWeChatMainWndForPC", "微信"}}, 0, 4, {}},
    {"ClassSubstringCounts", {{"xx_Qt51514QWindowIcon_yy", ""}}, 0, 4, {}},
    {"ClassTestIsCaseSensitive", {{"wechatmainwndforpc", "微信"}, {"qt51514qwindowicon", "微信"}}, -1, std::nullopt, {}},
    {"UnrelatedWindowsSkipped",
     {{"Shell_TrayWnd", ""}, {"WeChatMainWndForPC", "微信"}, {"Notepad", "Weixin"}},
     1, 3, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LocatorTable, ::testing::ValuesIn(kLocatorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Locator, RehidesShellWindowShownAgainAndFindsNewWindowAfterRestart) {
  SimDesktop desktop;
  SimWindow shell;
  shell.class_name = "Qt51514QWindowIcon";
  shell.title = "Weixin";
  const WindowHandle shell_handle = desktop.add_window(shell);
  SimWindow main;
  main.class_name = "Qt51514QWindowIcon";
  main.title = "微信";
  const WindowHandle first = desktop.add_window(main);

  EXPECT_EQ(get_wechat_hwnd(desktop).handle, first);
  desktop.find(shell_handle)->visible = true;  // the client shows it again
  desktop.remove_window(first);                // and replaces its main window
  const WindowHandle second = desktop.add_window(main);

  EXPECT_EQ(get_wechat_hwnd(desktop).handle, second);
  EXPECT_FALSE(desktop.find(shell_handle)->visible);
  int hides = 0;
  for (const auto& call : desktop.show_calls()) hides += call.window == shell_handle && call.command == ShowCommand::hide;
  EXPECT_EQ(hides, 2);
}

TEST(Locator, BindsToDefaultDesktopOnEveryLookup) {
  SimDesktop desktop;
  get_wechat_hwnd(desktop);
  get_wechat_hwnd(desktop);
  EXPECT_EQ(desktop.desktop_bindings(), 2);
}

}  // namespace
}  // namespace quelora
