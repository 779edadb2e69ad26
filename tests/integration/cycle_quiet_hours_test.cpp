// The owner's quiet hours and old texts in the running daemon: inside a quiet window nothing
// is captured, read or sent; after a start or a quiet window a text older than the owner
// allows, by the newest time label above it, is taken as seen and not answered.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

const std::string kAlice = "张三";
const std::string kBob = "李四";

// Sets the wall clock to a local time of its current day; the monotonic clock stays.
void set_local_time(CycleHarness& h, int hour, int minute) {
  const std::time_t now = static_cast<std::time_t>(h.desktop.clock.now());
  std::tm local = *std::localtime(&now);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  h.desktop.clock.step_wall(static_cast<double>(std::mktime(&local)) - h.desktop.clock.now());
}

// Lets a minute pass and runs one cycle.
void cycle_a_minute_later(CycleHarness& h) {
  h.desktop.clock.sleep(60.0);
  h.cycle();
}

TEST(CycleQuietHours, NothingIsCapturedReadOrSentInsideAWindowAndItsEdgesAreLoggedOnce) {
  const struct {
    const char* name;
    Settings windows;
    int hour, minute;  // local time the text comes at
    bool quiet;
  } cases[] = {
      {"across midnight, its first minute", {"23:00-07:00"}, 23, 0, true},
      {"across midnight, after midnight", {"23:00-07:00"}, 3, 30, true},
      {"across midnight, its last minute", {"23:00-07:00"}, 6, 59, true},
      {"across midnight, the minute it ends", {"23:00-07:00"}, 7, 0, false},
      {"across midnight, the minute before", {"23:00-07:00"}, 22, 59, false},
      {"a malformed entry beside a good one", {"bogus", "12:00-13:30"}, 13, 29, true},
      {"malformed entries only", {"25:00-01:00", "08:00-08:00"}, 0, 30, false},
      {"none", Settings::array(), 3, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycleHarness h{{kAlice}};
    h.write_settings({{"quiet_hours", c.windows}});
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    set_local_time(h, c.hour, c.minute);
    h.client.receive(kAlice, "在吗");
    const std::size_t paints_before = h.desktop.paint_requests().size();
    h.cycle();
    h.cycle();

    EXPECT_EQ(h.client.sends().size(), c.quiet ? 0u : 1u);
    EXPECT_EQ(h.desktop.paint_requests().size() == paints_before, c.quiet) << "captured inside the window";
    EXPECT_EQ(h.count_logged("🌙 [免打扰时段]"), c.quiet ? 1u : 0u);
  }
}

TEST(CycleQuietHours, LeavingTheWindowAnswersWhatIsStillFreshAndSaysSoOnce) {
  CycleHarness h{{kAlice}};
  h.write_settings({{"quiet_hours", {"23:00-07:00"}}});
  h.client.add_sent(kAlice, "晚安");
  h.client.open(kAlice);
  set_local_time(h, 6, 55);
  h.cycle();
  h.client.receive(kAlice, "早，起床了吗");
  for (int i = 0; i < 4; ++i) cycle_a_minute_later(h);  // to 06:59

  EXPECT_TRUE(h.client.sends().empty());
  cycle_a_minute_later(h);  // 07:00
  cycle_a_minute_later(h);
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.count_logged("🌙 [免打扰时段] 23:00-07:00 内不截图、不读取、不回复"), 1u);
  EXPECT_EQ(h.count_logged("☀️ [免打扰时段] 23:00-07:00 已结束，恢复自动回复"), 1u);
}

struct StaleCase {
  const char* name;
  double stale_after_minutes;
  const char* label;  // the time label above the contact's text; none when null
  bool answered;
  const char* line;  // the line saying why it is not answered
};

TEST(CycleStaleTexts, AtStartATextIsAnsweredOnlyWhenItsLabelIsRecentEnough) {
  const StaleCase cases[] = {
      {"label 3 hours old", 60, "12:00", false, "🕰️ [旧消息不回] 【张三】的待回复消息 \"在吗\" 上方最新的时间是「12:00」"},
      {"label 10 minutes old", 60, "14:50", true, nullptr},
      {"label a minute inside the hour", 60, "14:00", true, nullptr},
      {"label a minute past the hour", 60, "13:58", false, "上方最新的时间是「13:58」"},
      {"label from yesterday", 60, "昨天 14:55", false, "上方最新的时间是「昨天 14:55」"},
      {"label on a date", 60, "2025年3月1日", false, "上方最新的时间是「2025年3月1日」"},
      {"no label at start", 60, nullptr, false, "上方看不到时间标签，早于 60 分钟前：记为已读，不回复"},
      {"off: no label", 0, nullptr, true, nullptr},
      {"off: an old label", 0, "昨天 09:00", true, nullptr},
  };
  for (const StaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    CycleHarness h{{kAlice}};
    h.write_settings({{"stale_after_minutes", c.stale_after_minutes}});
    set_local_time(h, 15, 0);
    h.client.add_sent(kAlice, "早上好");
    if (c.label) h.client.add_system_row(kAlice, c.label);
    h.client.receive(kAlice, "在吗");
    h.client.open(kAlice);
    h.cycle();
    h.cycle();

    EXPECT_EQ(h.client.sends().size(), c.answered ? 1u : 0u);
    EXPECT_EQ(h.service.requests.size(), c.answered ? 1u : 0u);
    if (c.line) {
      EXPECT_EQ(h.count_logged(c.line), 1u);
    }
    EXPECT_EQ(h.count_logged("🕰️"), c.line ? 1u : 0u);

    // Whatever the contact writes next, with the daemon running, is answered.
    h.client.receive(kAlice, "人呢");
    h.cycle();
    EXPECT_EQ(h.client.sends().size(), c.answered ? 2u : 1u);
  }
}

TEST(CycleStaleTexts, AFreshTextWithoutALabelIsAnsweredOnceTheConversationWasSeenSinceTheStart) {
  CycleHarness h{{kAlice}};
  h.write_settings({{"stale_after_minutes", 60}});
  h.client.add_sent(kAlice, "早上好");
  h.client.open(kAlice);
  h.cycle();
  h.client.receive(kAlice, "在吗");
  h.cycle();
  EXPECT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.count_logged("🕰️"), 0u);
}

TEST(CycleStaleTexts, AfterAQuietWindowTextsAreWeighedByTheirLabels) {
  CycleHarness h{{kAlice, kBob}};
  h.write_settings({{"quiet_hours", {"23:00-07:00"}}, {"stale_after_minutes", 60}});
  h.client.add_sent(kBob, "晚安");
  h.client.add_sent(kAlice, "晚安");
  h.client.open(kAlice);
  set_local_time(h, 22, 50);
  h.cycle();  // before the window
  set_local_time(h, 2, 0);
  h.cycle();
  h.client.add_system_row(kAlice, "02:00");
  h.client.receive(kAlice, "睡了吗");
  h.client.add_system_row(kBob, "06:30");
  h.client.receive(kBob, "早上出发吗");
  set_local_time(h, 7, 0);
  h.cycle();  // Alice's text is 5 hours old
  h.cycle();  // Bob's badge is followed: his text is half an hour old
  h.cycle();

  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kBob);
  EXPECT_EQ(h.count_logged("🕰️ [旧消息不回] 【张三】的待回复消息 \"睡了吗\" 上方最新的时间是「02:00」"), 1u);
}

}  // namespace
}  // namespace quelora::cycle_testing
