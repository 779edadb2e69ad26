// Every state of the client that keeps the daemon from reading or operating it is named once
// in the run log while it lasts, and on the panel's status, which reads the run log; the
// cycle resumes once the state ends. A client that sends with Ctrl+Enter is named the same way.
#include <gtest/gtest.h>

#include <functional>

#include "common/client_state_lines.h"
#include "daemon/core/main_loop.h"
#include "daemon/cycle/scan_cycle.h"
#include "panel/logic/client_state_watch.h"
#include "panel/logic/log_tail.h"
#include "panel/logic/status_monitor.h"
#include "platform/sim/sim_picture.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

using platform::sim::SimPaint;
using platform::sim::SimPicture;
using platform::sim::SimWindow;

const std::string kAlice = "张三";
constexpr int kIterations = 4;

// Main-loop iterations a second apart: the locator, the state checks and the cycle.
void iterate(CycleHarness& h, int count) {
  for (int i = 0; i < count; ++i) {
    run_main_loop_iteration(h.ctx, scan_and_reply_wechat);
    h.desktop.clock.sleep(1.0);
  }
}

// The client's status line as the panel shows it after reading the whole run log.
panel::StatusLine panel_status(const CycleHarness& h) {
  panel::LogTail tail;
  panel::ClientStateWatch watch;
  watch.feed(panel::read_new_log_text(tail, h.files.run_log));
  return panel::client_status_line(ClientWindow{h.hwnd, 3}, watch);
}

TEST(CycleClientState, EachStateIsNamedOnceShownOnThePanelAndTheCycleResumesAfterIt) {
  const struct {
    const char* name;
    ClientStateWords words;
    std::function<void(CycleHarness&)> begin;
    std::function<void(CycleHarness&)> end;
    bool captured;  // the daemon still captures the window while the state lasts
  } cases[] = {
      {"minimised", kClientMinimised, [](CycleHarness& h) { h.desktop.minimize(h.hwnd); },
       [](CycleHarness& h) { h.desktop.show(h.hwnd, platform::ShowCommand::restore); }, false},
      {"hidden in the tray", kClientHidden, [](CycleHarness& h) { h.desktop.find(h.hwnd)->visible = false; },
       [](CycleHarness& h) { h.desktop.find(h.hwnd)->visible = true; }, false},
      {"elevated", kClientElevated, [](CycleHarness& h) { h.desktop.find(h.hwnd)->elevated = true; },
       [](CycleHarness& h) { h.desktop.find(h.hwnd)->elevated = false; }, false},
      {"kept out of captures", kClientCaptureBlocked,
       [](CycleHarness& h) { h.desktop.find(h.hwnd)->capture_excluded = true; },
       [](CycleHarness& h) { h.desktop.find(h.hwnd)->capture_excluded = false; }, false},
      {"only the login window", kClientLoginOnly,
       [](CycleHarness& h) { h.desktop.find(h.hwnd)->class_name = "WeChatLoginWndForPC"; },
       [](CycleHarness& h) { h.desktop.find(h.hwnd)->class_name = "WeChatMainWndForPC"; }, false},
      {"a black painting", kClientBlankFrame, [](CycleHarness& h) { h.desktop.find(h.hwnd)->paint = SimPaint::black; },
       [](CycleHarness& h) { h.desktop.find(h.hwnd)->paint = SimPaint::content; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycleHarness h{{kAlice}};
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    // Another program covers the client, so a black painting cannot fall back to the screen.
    SimPicture cover(SimPicture::solid(1100, 750, 40, 90, 200));
    SimWindow other;
    other.class_name = "Other";
    other.rect = {100, 100, 1200, 850};
    other.content = &cover;
    h.desktop.bring_to_top(h.desktop.add_window(other));
    iterate(h, 1);
    ASSERT_EQ(h.count_logged(kClientWindowFoundLine), 1u);
    h.client.receive(kAlice, "在吗");
    c.begin(h);
    const std::size_t paints = h.desktop.paint_requests().size();

    iterate(h, kIterations);

    EXPECT_EQ(h.count_logged(c.words.line), 1u);
    EXPECT_TRUE(h.client.sends().empty());
    EXPECT_EQ(h.desktop.paint_requests().size() > paints, c.captured);
    EXPECT_TRUE(h.desktop.screen_copies().empty()) << "the covering program's pixels are never read";
    const panel::StatusLine shown = panel_status(h);
    EXPECT_NE(shown.text.find(c.words.status), std::string::npos) << shown.text;
    EXPECT_EQ(shown.text.find("正常连接"), std::string::npos) << shown.text;

    c.end(h);
    iterate(h, 2);
    EXPECT_EQ(h.count_logged(kClientWindowFoundLine), 2u) << "found again once";
    EXPECT_EQ(h.client.sends().size(), 1u) << "the cycle replies again";
    EXPECT_NE(panel_status(h).text.find("正常连接"), std::string::npos) << panel_status(h).text;
  }
}

TEST(CycleClientState, AClientThatSendsWithCtrlEnterIsNamedOnceWithTheSettingToChange) {
  platform::sim::SimChatStyle style;
  style.send_key = platform::sim::SendKey::ctrl_enter;
  CycleHarness h{{kAlice}, style};
  h.client.add_sent(kAlice, "早上好");
  h.client.open(kAlice);
  h.client.receive(kAlice, "在吗");

  iterate(h, 1);
  h.client.clear_box();  // the owner takes our text out of the box
  h.client.receive(kAlice, "人呢");
  iterate(h, kIterations);

  for (const auto& send : h.client.sends()) EXPECT_FALSE(send.delivered) << "Enter only broke the line";
  EXPECT_EQ(h.count_logged(kClientCtrlEnterSends.line), 1u);
  EXPECT_NE(std::string(kClientCtrlEnterSends.line).find("设置 → 快捷键 → 发送消息"), std::string::npos);
  const panel::StatusLine shown = panel_status(h);
  EXPECT_NE(shown.text.find("Ctrl+Enter"), std::string::npos) << shown.text;
}

TEST(CycleClientState, TheSendKeyLineEndsOnlyAfterItWasSaid) {
  CycleHarness h{{kAlice}};
  h.log.end_state(LogState::send_key, kClientEnterSendsLine);
  EXPECT_EQ(h.count_logged(kClientEnterSendsLine), 0u) << "nothing to end yet";
  h.log.log_state(LogState::send_key, kClientCtrlEnterSends.line);
  h.client.add_sent(kAlice, "早上好");
  h.client.open(kAlice);
  h.client.receive(kAlice, "在吗");

  iterate(h, 1);

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.count_logged(kClientEnterSendsLine), 1u);
  EXPECT_EQ(panel_status(h).text.find("Ctrl+Enter"), std::string::npos);
}

// A client with a title bar, drawn by a DPI-unaware process at 150 %: the badge's row is
// clicked where the client counts it, and the mapping is said once.
TEST(CycleClientCoordinates, AFramedUnawareClientGetsItsRowClickedAndTheMappingIsSaidOnce) {
  const std::string bob = "李四";
  CycleHarness h{{kAlice, bob}};
  h.desktop.set_monitor_dpi(144);
  SimWindow& window = *h.desktop.find(h.hwnd);
  window.client_left = 8;
  window.client_top = 31;
  window.awareness = platform::DpiAwareness::unaware;
  for (const std::string& name : {kAlice, bob}) h.client.add_sent(name, "好的");
  h.client.open(kAlice);
  h.client.receive(bob, "你好");

  iterate(h, 3);

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, bob);
  EXPECT_EQ(h.count_logged("🖱️ [点击坐标] 微信不感知 DPI（坐标为逻辑像素），客户区距窗口左上角 (8, 31)，点击坐标按 67% 换算"),
            1u);
}

}  // namespace
}  // namespace quelora::cycle_testing
