// A reply kept and tried again every cycle against the same obstacle: the obstacle's line,
// and the lines about the kept reply, are written once while it lasts, and again once it
// ended and came back.
#include <gtest/gtest.h>

#include <functional>

#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

const std::string kAlice = "张三";
constexpr int kCycles = 4;

// Cycles a second apart.
void run_cycles(CycleHarness& h, int count) {
  for (int i = 0; i < count; ++i) {
    h.cycle();
    h.desktop.clock.sleep(1.0);
  }
}

TEST(CycleRepeatedLines, ALastingRefusalIsSaidOnceAndAgainWhenItComesBack) {
  const struct {
    const char* name;
    const char* line;
    std::function<void(CycleHarness&)> begin;
    std::function<void(CycleHarness&)> end;
  } cases[] = {
      {"the owner's draft in the box", "⚠️ [输入框非空(尝试 1/2)] 输入框里已有文字（不是我们留下的",
       [](CycleHarness& h) {
         const Rect box = h.client.skin().text_area(1100, 750);
         h.client.click(box.left + 5, box.top + 5, 1100, 750);
         h.client.type("我自己在写");
       },
       [](CycleHarness& h) { h.client.clear_box(); }},
      {"the clipboard held by another program", "⚠️ [剪贴板写入受阻(尝试 1/2)]",
       [](CycleHarness& h) { h.desktop.clipboard.make_busy(1000); },
       [](CycleHarness& h) { h.desktop.clipboard.make_busy(0); }},
      {"the owner working on", "⏸️ [让行主人] 主人持续使用键盘鼠标已等待 20.0 秒，回复【张三】",
       [](CycleHarness& h) {
         // A key every half second for longer than the cycles last.
         for (double at = 0.0; at < 200.0; at += 0.5) h.desktop.clock.schedule_in(at, [&h] { h.desktop.owner_input(); });
       },
       [](CycleHarness& h) { h.desktop.clock.sleep(200.0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycleHarness h{{kAlice}};
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.client.receive(kAlice, "在吗");
    c.begin(h);

    run_cycles(h, kCycles);
    EXPECT_TRUE(h.client.sends().empty());
    EXPECT_EQ(h.count_logged(c.line), 1u);
    for (const char* kept : {"📌 [保留回复]", "♻️ [发送保留回复]"}) EXPECT_EQ(h.count_logged(kept), 1u) << kept;

    c.end(h);
    run_cycles(h, 1);
    ASSERT_EQ(h.client.sends().size(), 1u) << "the kept reply goes out once the obstacle is gone";

    h.client.receive(kAlice, "人呢");
    c.begin(h);
    run_cycles(h, kCycles);
    EXPECT_EQ(h.count_logged(c.line), 2u) << "said again when it came back";
    EXPECT_EQ(h.count_logged("📌 [保留回复]"), 2u);
  }
}

}  // namespace
}  // namespace quelora::cycle_testing
