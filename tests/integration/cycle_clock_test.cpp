// The wall clock set back or forward (by the owner, a time service, a time-zone change) in
// the middle of a wait: every wait, pause and expiry still lasts what it should, since they
// are measured on the monotonic clock and the wall clock only gives the times shown.
#include <gtest/gtest.h>

#include <functional>

#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

const std::string kAlice = "张三";
constexpr double kHour = 3600.0;

// The owner presses a key every half second for `seconds` from now.
void owner_types_for(CycleHarness& h, double seconds) {
  for (double at = 0.0; at <= seconds + 1e-9; at += 0.5) h.desktop.clock.schedule_in(at, [&h] { h.desktop.owner_input(); });
}

TEST(CycleClockStep, WaitsPausesAndExpiriesLastTheirTimeWhateverTheWallClockDoes) {
  const struct {
    const char* name;
    std::function<void(CycleHarness&)> before;  // before the first cycle
    double step_after;                          // virtual seconds from the first cycle's start
    double step;                                // the wall clock's step
    std::function<void(CycleHarness&)> then;    // before a second cycle; none without one
    const char* line;                           // logged exactly once
    std::size_t requests;
    std::size_t sends;
  } cases[] = {
      // The owner keeps typing for 40 s: the 20 s wait gives up on time instead of running
      // on for the hour the clock went back.
      {"owner-quiet wait, clock set back", [](CycleHarness& h) { owner_types_for(h, 40.0); }, 5.0, -kHour, nullptr,
       "⏸️ [让行主人] 主人持续使用键盘鼠标已等待 20.0 秒，回复【张三】留到之后的循环再做", 1, 0},
      // The owner answered by hand: a clock set forward does not end the 10-minute pause.
      {"takeover pause, clock set forward",
       [](CycleHarness& h) { h.desktop.clock.schedule_in(0.5, [&h] { h.client.add_sent(kAlice, "我来了"); }); }, 30.0,
       kHour,
       [](CycleHarness& h) {
         h.desktop.clock.sleep(60.0);
         h.client.receive(kAlice, "那晚上见？");
       },
       "⏸️ [主人接管] 主人已亲自回复【张三】，暂停代回至 ", 0, 0},
      // A reply kept for a text still expires after 10 minutes with the clock set back.
      {"kept reply, clock set back", [](CycleHarness& h) { h.desktop.refuse_foreground(true); }, 60.0, -kHour,
       [](CycleHarness& h) {
         h.desktop.clock.sleep(11.0 * 60.0);
         h.desktop.refuse_foreground(false);
       },
       "🗑️ [保留回复过期] 【张三】的保留回复已超过 10 分钟未能发出", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycleHarness h{{kAlice}};
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.client.receive(kAlice, "在吗");
    c.before(h);
    h.desktop.clock.schedule_in(c.step_after, [&h, step = c.step] { h.desktop.clock.step_wall(step); });

    h.cycle();
    if (c.then) {
      c.then(h);
      h.cycle();
    }

    ASSERT_DOUBLE_EQ(h.desktop.clock.now() - h.desktop.clock.steady(), platform::sim::SimClock::start_time + c.step)
        << "the wall clock stepped";
    EXPECT_EQ(h.count_logged(c.line), 1u);
    EXPECT_EQ(h.service.requests.size(), c.requests);
    EXPECT_EQ(h.client.sends().size(), c.sends);
  }
}

}  // namespace
}  // namespace quelora::cycle_testing
