// Finding the chat client's main window: candidates by class family and executable, the
// "Weixin" shell window hidden only beside another main window of its process, shown and
// larger windows first, the login window, the major version.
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

// The defaults let a case name just a class and a title. Windows then share process 1, the size
// 800x600 and an accepted executable, so whatever a case spells out is what it is about.
struct Win {
  std::string class_name;
  std::string title;
  Rect rect{0, 0, 800, 600};
  std::uint32_t process = 1;
  std::string image = "Weixin.exe";
  bool visible = true;
};

struct LocatorCase {
  const char* name;
  std::vector<Win> windows;  // in enumeration order
  int chosen;                // index into windows, -1 for none
  std::optional<int> version;
  std::vector<int> hidden;  // indices hidden by the lookup
  bool login_only = false;
};

class LocatorTable : public ::testing::TestWithParam<LocatorCase> {};

// Handles are collected in the order of the case's windows, so the indices in chosen and hidden
// apply to both lists. Visibility is checked for each window, not just those listed as hidden, so
// hiding one too many fails the case as well.
TEST_P(LocatorTable, ChoosesAndHides) {
  const LocatorCase& c = GetParam();
  SimDesktop desktop;
  std::vector<WindowHandle> handles;
  for (const Win& w : c.windows) {
    SimWindow window;
    window.class_name = w.class_name;
    window.title = w.title;
    window.rect = w.rect;
    window.process_id = w.process;
    window.image_name = w.image;
    window.visible = w.visible;
    handles.push_back(desktop.add_window(window));
  }

  const ClientWindow found = get_wechat_hwnd(desktop);

  // A handle of 0 means that no main window was found; the version may still be known, as in the
  // login cases.
  EXPECT_EQ(found.handle, c.chosen < 0 ? 0 : handles[c.chosen]);
  EXPECT_EQ(found.version, c.version);
  EXPECT_EQ(found.login_only, c.login_only);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const bool expect_hidden = std::find(c.hidden.begin(), c.hidden.end(), static_cast<int>(i)) != c.hidden.end();
    EXPECT_EQ(desktop.find(handles[i])->visible, c.windows[i].visible && !expect_hidden) << "window " << i;
  }
}

// kSmall covers 350,000 square pixels and kLarge 960,000, which settles the cases decided by size.
// kPortrait is taller than it is wide, the shape the login cases rely on.
const Rect kSmall{0, 0, 700, 500};
const Rect kLarge{0, 0, 1200, 800};
const Rect kPortrait{0, 0, 380, 520};

// Fields are given by position: name, windows, chosen index, version, hidden indices, login_only.
// Several cases pair up to isolate one condition. "Weixin" beside "微信" is hidden when both share a
// process, but in process 2 it stays and wins by its size. Equal windows fall back on enumeration
// order. A login window on its own sets login_only and the version but leaves chosen at -1.
const LocatorCase kLocatorCases[] = {
    {"NoWindows", {}, -1, std::nullopt, {}},
    {"NoClient", {{"Notepad", "Untitled"}, {"Chrome_WidgetWin_1", "Weixin"}}, -1, std::nullopt, {}},
    {"LoneWeixinIsTheEnglishMainWindow", {{"Qt51514QWindowIcon", "Weixin"}}, 0, 4, {}},
    {"WeixinBesideMainWindowOfItsProcessIsHidden",
     {{"Qt51514QWindowIcon", "Weixin"}, {"Qt51514QWindowIcon", "微信"}},
     1, 4, {0}},
    {"WeixinOfAnotherProcessStays",
     {{"Qt51514QWindowIcon", "Weixin", kLarge, 2}, {"Qt51514QWindowIcon", "微信", kSmall, 1}},
     0, 4, {}},
    {"TwoWeixinWindowsNeitherHidden",
     {{"Qt51514QWindowIcon", "Weixin", kSmall}, {"Qt51514QWindowIcon", "Weixin", kLarge}},
     1, 4, {}},
    {"TwoMainWindowsFirstWins", {{"WeChatMainWndForPC", "微信"}, {"Qt51514QWindowIcon", "微信"}}, 0, 3, {}},
    {"LargerWindowWins", {{"Qt51514QWindowIcon", "图片查看", kSmall}, {"Qt51514QWindowIcon", "微信", kLarge}}, 1, 4, {}},
    {"ShownWindowBeatsLargerHiddenOne",
     {{"Qt51514QWindowIcon", "微信", kLarge, 1, "Weixin.exe", false}, {"Qt51514QWindowIcon", "微信", kSmall}},
     1, 4, {}},
    {"HiddenMainWindowStillFound", {{"WeChatMainWndForPC", "微信", kLarge, 1, "WeChat.exe", false}}, 0, 3, {}},
    {"OtherQtProgramSkipped",
     {{"Qt51514QWindowIcon", "微信", kLarge, 3, "SomeViewer.exe"}, {"Qt51514QWindowIcon", "微信", kSmall}},
     1, 4, {}},
    {"ImageNameAnyCase", {{"WeChatMainWndForPC", "微信", kSmall, 1, "WECHAT.EXE"}}, 0, 3, {}},
    {"UnreadableImagePasses", {{"WeChatMainWndForPC", "微信", kSmall, 1, ""}}, 0, 3, {}},
    {"OtherQtBuildsMatch", {{"Qt6080QWindowIcon", "微信"}}, 0, 4, {}},
    {"QtToolAndPopupClassesSkipped",
     {{"Qt51514QWindowToolSaveBits", "微信"}, {"Qt51514QWindowPopupDropShadowSaveBits", ""}, {"QtQWindowIcon", ""}},
     -1, std::nullopt, {}},
    {"QtClassIsAPrefixNotASubstring", {{"xx_Qt51514QWindowIcon", "微信"}}, -1, std::nullopt, {}},
    {"LowerCaseTitleIsNoShell", {{"Qt51514QWindowIcon", "weixin"}, {"Qt51514QWindowIcon", "微信"}}, 0, 4, {}},
    {"ClassTestIsCaseSensitive", {{"wechatmainwndforpc", "微信"}, {"qt51514qwindowicon", "微信"}}, -1, std::nullopt, {}},
    {"UnrelatedWindowsSkipped",
     {{"Shell_TrayWnd", ""}, {"WeChatMainWndForPC", "微信"}, {"Notepad", "Weixin"}},
     1, 3, {}},
    {"OnlyTheV3LoginWindow", {{"WeChatLoginWndForPC", "微信", kPortrait, 1, "WeChat.exe"}}, -1, 3, {}, true},
    {"OnlyAV4LoginWindow", {{"Qt51514QWindowIcon", "Weixin", kPortrait}}, -1, 4, {}, true},
    {"LoginWindowBesideMainWindow",
     {{"Qt51514QWindowIcon", "微信", kPortrait}, {"Qt51514QWindowIcon", "微信", kSmall}},
     1, 4, {}},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LocatorTable, ::testing::ValuesIn(kLocatorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the hide commands sent, which the final visibility cannot tell: a window hidden and then
// shown again would look untouched.
int hides_of(const SimDesktop& desktop, WindowHandle w) {
  return static_cast<int>(std::count_if(desktop.show_calls().begin(), desktop.show_calls().end(), [&](const auto& call) {
    return call.window == w && call.command == ShowCommand::hide;
  }));
}

// Repeated lookups would expose a rule that spares the window once and hides it later. The count
// of zero also rules out hiding it and showing it again in between.
TEST(Locator, LoneWeixinWindowStaysVisibleAcrossLookups) {
  SimDesktop desktop;
  SimWindow english;
  english.class_name = "Qt51514QWindowIcon";
  english.title = "Weixin";
  english.rect = {0, 0, 1100, 750};
  english.image_name = "Weixin.exe";
  const WindowHandle hwnd = desktop.add_window(english);

  for (int lookup = 0; lookup < 10; ++lookup) {
    EXPECT_EQ(get_wechat_hwnd(desktop).handle, hwnd) << "lookup " << lookup;
  }
  EXPECT_TRUE(desktop.find(hwnd)->visible);
  EXPECT_EQ(hides_of(desktop, hwnd), 0);
}

// The first lookup hides the shell window beside the main one. The shell is then shown again and
// the main window replaced by one with the same description but a new handle. The second lookup
// must return that new handle and hide the shell once more, hence two hide commands: neither the
// handle nor the hiding may be remembered from before.
TEST(Locator, RehidesShellWindowShownAgainAndFindsNewWindowAfterRestart) {
  SimDesktop desktop;
  SimWindow shell;
  shell.class_name = "Qt51514QWindowIcon";
  shell.title = "Weixin";
  shell.rect = {0, 0, 200, 120};
  const WindowHandle shell_handle = desktop.add_window(shell);
  SimWindow main;
  main.class_name = "Qt51514QWindowIcon";
  main.title = "微信";
  main.rect = {0, 0, 1100, 750};
  const WindowHandle first = desktop.add_window(main);

  EXPECT_EQ(get_wechat_hwnd(desktop).handle, first);
  desktop.find(shell_handle)->visible = true;  // the client shows it again
  desktop.remove_window(first);                // and replaces its main window
  const WindowHandle second = desktop.add_window(main);

  EXPECT_EQ(get_wechat_hwnd(desktop).handle, second);
  EXPECT_FALSE(desktop.find(shell_handle)->visible);
  EXPECT_EQ(hides_of(desktop, shell_handle), 2);
}

// The main window measures 1200x800 and the viewer 700x500. Minimising must neither shrink the
// main window's size in the comparison nor rank it as hidden, or the viewer would be chosen.
TEST(Locator, MinimisedMainWindowKeepsItsSizeAgainstASmallerShownWindow) {
  SimDesktop desktop;
  SimWindow viewer;
  viewer.class_name = "Qt51514QWindowIcon";
  viewer.title = "图片查看";
  viewer.rect = {0, 0, 700, 500};
  desktop.add_window(viewer);
  SimWindow main = viewer;
  main.title = "微信";
  main.rect = {100, 100, 1300, 900};
  const WindowHandle hwnd = desktop.add_window(main);
  desktop.minimize(hwnd);

  EXPECT_EQ(get_wechat_hwnd(desktop).handle, hwnd);
}

// Two lookups must give two bindings, so the binding is not done once and then kept. The desktop
// has no windows, which shows that it happens even when nothing is found.
TEST(Locator, BindsToDefaultDesktopOnEveryLookup) {
  SimDesktop desktop;
  get_wechat_hwnd(desktop);
  get_wechat_hwnd(desktop);
  EXPECT_EQ(desktop.desktop_bindings(), 2);
}

}  // namespace
}  // namespace quelora
