/*
 * Checks how the panel moves the chat client's window off the screen and back, on a simulated
 * desktop. toggle_offscreen_wechat decides from the window's state whether to park or recall it,
 * keeps the last plausible rectangle in the settings as left, top, width and height, and saves
 * only when it stores one. recall_position moves an unreachable saved place back to the screen,
 * while recall_on_close uses the saved place unchanged.
 */
#include "panel/logic/parking.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"

namespace quelora::panel {
namespace {

TEST(Parking, RecallPositionCentresWhenTheSavedPlaceIsOffTheScreen) {
  // With this screen a saved place is kept up to left 1000 and top 800, 200 short of each edge.
  // Otherwise it is centred: a 1100x750 window goes to (1200-1100)/2 = 50 and (1000-750)/2 = 125.
  // A width of 1500 would centre at -150 but gets left 50, and 601x401 gives 299.5, cut to 299.
  const ScreenSize screen{1200, 1000};
  const struct {
    WindowBox saved;
    WindowBox recalled;
  } cases[] = {
      {{100, 100, 1100, 750}, {100, 100, 1100, 750}},
      {{3000, 100, 1100, 750}, {50, 125, 1100, 750}},    // a second monitor to the right
      {{-10, 100, 600, 400}, {300, 300, 600, 400}},
      {{100, 801, 600, 400}, {300, 300, 600, 400}},      // below sh - 200
      {{1000, 800, 600, 400}, {1000, 800, 600, 400}},    // exactly at the limits
      {{3000, 100, 1500, 750}, {50, 125, 1500, 750}},    // wider than the screen
      {{3000, 100, 601, 401}, {299, 299, 601, 401}},     // fractions dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recall_position(c.saved, screen), c.recalled) << c.saved.left << "," << c.saved.top;
  }
}

// A left of -500 is still plausible and not off-screen, and -501 is the reverse. The minimum
// plausible size is 400x300. For is_offscreen, one coordinate past the limit is enough.
TEST(Parking, PlausibleAndOffscreenLimits) {
  EXPECT_TRUE(is_plausible({-500, -500, 400, 300}));
  EXPECT_FALSE(is_plausible({-501, 0, 400, 300}));
  EXPECT_FALSE(is_plausible({0, 0, 399, 300}));
  EXPECT_FALSE(is_plausible({0, 0, 400, 299}));
  EXPECT_TRUE(is_offscreen({-501, 0, 100, 100}));
  EXPECT_TRUE(is_offscreen({0, -3000, 100, 100}));
  EXPECT_FALSE(is_offscreen({-500, -500, 100, 100}));
}

TEST(Parking, SavedRectDefaultsAndRejectsMalformedValues) {
  EXPECT_EQ(saved_window_rect(Settings::object()), (WindowBox{100, 100, 1100, 750}));
  EXPECT_EQ(saved_window_rect(Settings::parse(R"({"saved_window_rect": [1, 2, 3, 4]})")), (WindowBox{1, 2, 3, 4}));
  // Wrong length, a fraction, a string in place of the list and a string inside it must all throw;
  // only a missing key falls back to the default.
  for (const char* bad : {R"([1, 2, 3])", R"([1, 2, 3, 4.5])", R"("1,2,3,4")", R"([1, 2, 3, "4"])"}) {
    const auto settings = Settings::parse(std::string(R"({"saved_window_rect": )") + bad + "}");
    EXPECT_THROW(saved_window_rect(settings), std::exception) << bad;
  }
}

class ParkingTest : public ::testing::Test {
 protected:
  // Rect holds left, top, right and bottom, unlike the saved setting: {200, 150, 1200, 850} is
  // stored as 200, 150, 1000, 700.
  platform::WindowHandle add_client(Rect rect) {
    return desktop.add_window({0, platform::sim::chat_client_class_v3, "微信", rect});
  }
  Rect rect_of(platform::WindowHandle w) { return desktop.find(w)->rect; }

  platform::sim::SimDesktop desktop;
  Settings settings = Settings::object();
  int saves = 0;
  // Built from the members above, so it has to stay declared after them. The save callback just
  // counts and reports success.
  ParkingContext context{desktop, settings, [this] { ++saves; return true; }, {1200, 1000}};
};

TEST_F(ParkingTest, NoClientWindowWarns) {
  const auto outcome = toggle_offscreen_wechat(context, 0);
  EXPECT_EQ(outcome.notice, (Notice{NoticeIcon::warning, "提示", "未检测到微信窗口！请先打开微信。"}));
  EXPECT_FALSE(outcome.button_text);
}

TEST_F(ParkingTest, ParkRemembersTheRectangleAndRecallPutsItBack) {
  const auto hwnd = add_client({200, 150, 1200, 850});
  auto outcome = toggle_offscreen_wechat(context, hwnd);
  EXPECT_EQ(outcome.notice.title, "已隐藏");
  EXPECT_EQ(outcome.button_text, kRecallButtonText);
  // The rectangle is stored before the move; read afterwards, it would be the parked position.
  EXPECT_EQ(settings["saved_window_rect"], Settings({200, 150, 1000, 700}));
  EXPECT_EQ(saves, 1);
  // Parking puts the corner at (-3000, -3000) and keeps the 1000x700 size, hence the right edge
  // -2000 and bottom -2300.
  EXPECT_EQ(rect_of(hwnd), (Rect{-3000, -3000, -2000, -2300}));

  outcome = toggle_offscreen_wechat(context, hwnd);
  EXPECT_EQ(outcome.notice,
            (Notice{NoticeIcon::information, "已召回", "🖥️ 微信窗口已成功还原到您设定的桌面位置！\n坐标: (200, 150)，尺寸: 1000x700"}));
  EXPECT_EQ(outcome.button_text, kHideButtonText);
  EXPECT_EQ(rect_of(hwnd), (Rect{200, 150, 1200, 850}));
  // Recalling only reads the saved rectangle, so the count stays at 1.
  EXPECT_EQ(saves, 1);
}

TEST_F(ParkingTest, ASmallWindowIsParkedWithTheSizeSavedBefore) {
  // This window is 300 wide, under the 400 minimum, so its rectangle is not stored. It is parked
  // at the default 1100x750: -3000+1100 = -1900 and -3000+750 = -2250.
  const auto hwnd = add_client({10, 10, 310, 410});
  toggle_offscreen_wechat(context, hwnd);
  EXPECT_FALSE(settings.contains("saved_window_rect"));
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(rect_of(hwnd), (Rect{-3000, -3000, -1900, -2250}));
}

TEST_F(ParkingTest, AMinimisedWindowIsParkedNeverRecalled) {
  const auto hwnd = add_client({-3000, -3000, -2000, -2300});
  // Judged by position alone this window would be recalled. Being minimised decides first, so it
  // is restored and parked, with the saved 900x600 as its size.
  desktop.minimize(hwnd);
  settings["saved_window_rect"] = {40, 50, 900, 600};
  const auto outcome = toggle_offscreen_wechat(context, hwnd);
  EXPECT_EQ(outcome.notice.title, "已隐藏");
  // Its normal rectangle is the parked one, not plausible: the saved one stays.
  EXPECT_EQ(settings["saved_window_rect"], Settings({40, 50, 900, 600}));
  EXPECT_EQ(rect_of(hwnd), (Rect{-3000, -3000, -2100, -2400}));
  EXPECT_FALSE(desktop.is_iconic(hwnd));
}

TEST_F(ParkingTest, AMinimisedWindowWithAPlausibleNormalRectStoresIt) {
  // While minimised, the window's normal rectangle is the one judged, and 800x600 at (30, 40)
  // passes and is stored.
  const auto hwnd = add_client({30, 40, 830, 640});
  desktop.minimize(hwnd);
  toggle_offscreen_wechat(context, hwnd);
  EXPECT_EQ(settings["saved_window_rect"], Settings({30, 40, 800, 600}));
  EXPECT_EQ(saves, 1);
}

TEST_F(ParkingTest, RecallOfAnOffScreenSavePlaceCentres) {
  const auto hwnd = add_client({-3000, -3000, -1900, -2250});
  settings["saved_window_rect"] = {3000, 100, 1100, 750};
  const auto outcome = toggle_offscreen_wechat(context, hwnd);
  // The saved left of 3000 is beyond the limit of 1000, so the window is centred. The notice
  // reports the place actually used, not the saved one.
  EXPECT_EQ(rect_of(hwnd), (Rect{50, 125, 1150, 875}));
  EXPECT_NE(outcome.notice.text.find("坐标: (50, 125)，尺寸: 1100x750"), std::string::npos);
}

TEST_F(ParkingTest, AMalformedSavedRectGivesTheErrorBox) {
  const auto hwnd = add_client({-3000, -3000, -1900, -2250});
  // Reading this value throws; the toggle turns that into an error notice and leaves the window
  // where it was.
  settings["saved_window_rect"] = "oops";
  const auto outcome = toggle_offscreen_wechat(context, hwnd);
  EXPECT_EQ(outcome.notice.icon, NoticeIcon::error);
  EXPECT_EQ(outcome.notice.title, "错误");
  EXPECT_EQ(outcome.notice.text.rfind("切换离屏状态失败: ", 0), 0u);
  EXPECT_EQ(rect_of(hwnd), (Rect{-3000, -3000, -1900, -2250}));
}

TEST_F(ParkingTest, CloseBringsBackParkedOrMinimisedWindowsWithoutTheClamp) {
  settings["saved_window_rect"] = {3000, 100, 1100, 750};
  const auto parked = add_client({-3000, -3000, -1900, -2250});
  recall_on_close(desktop, settings, parked);
  // recall_on_close gets no screen size, so a saved left of 3000 is used as it stands even though
  // a toggle would have centred it.
  EXPECT_EQ(rect_of(parked), (Rect{3000, 100, 4100, 850}));

  const auto minimised = add_client({10, 20, 800, 600});
  desktop.minimize(minimised);
  recall_on_close(desktop, settings, minimised);
  EXPECT_FALSE(desktop.is_iconic(minimised));
  EXPECT_EQ(rect_of(minimised), (Rect{3000, 100, 4100, 850}));

  const auto visible = add_client({10, 20, 800, 600});
  recall_on_close(desktop, settings, visible);
  // A window that is neither parked nor minimised keeps its place, whatever the settings hold.
  EXPECT_EQ(rect_of(visible), (Rect{10, 20, 800, 600}));

  settings["saved_window_rect"] = "oops";
  recall_on_close(desktop, settings, parked);  // must not throw
  recall_on_close(desktop, settings, 0);
}

}  // namespace
}  // namespace quelora::panel
