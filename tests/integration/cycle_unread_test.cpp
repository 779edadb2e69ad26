// Following unread badges: the topmost eligible one, the per-name cool-down, the filters
// for the open conversation, whitelist mode off and the cap on consecutive re-runs.
#include <gtest/gtest.h>

#include "daemon/cycle/scan_cycle.h"
#include "daemon/cycle/unread_switch.h"
#include "daemon/ocr/window_layout.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

using platform::MouseMessage;

const std::string kAlice = "张三";
const std::string kBob = "李四";
const std::string kCarol = "王五";

std::vector<int> switch_click_rows(const CycleHarness& h) {
  std::vector<int> ys;
  for (const auto& m : h.desktop.posted_mouse()) {
    if (h.on_session_list(m)) ys.push_back(m.y);
  }
  return ys;
}

// Shows the chat client but swallows every click, so that badges stay where they are.
class ClickDeafClient final : public platform::sim::SimWindowContent {
 public:
  explicit ClickDeafClient(platform::sim::SimChatClient& client) : client_(client) {}
  Image paint(int width, int height) const override { return client_.paint(width, height); }
  std::vector<platform::sim::SimTextLine> text_lines(int w, int h) const override { return client_.text_lines(w, h); }

 private:
  platform::sim::SimChatClient& client_;
};

TEST(CycleUnread, FollowsTheTopmostBadgeAndAnswersThereInTheReRun) {
  CycleHarness h{{kAlice, kBob, kCarol}};
  h.without_work_costs();  // times here are those of the clicks and pauses alone
  for (const std::string& name : {kAlice, kBob, kCarol}) h.client.add_sent(name, "好的");
  h.client.open(kAlice);
  h.client.receive(kCarol, "在吗");
  h.client.receive(kBob, "你好");
  const double start = h.desktop.clock.steady();

  h.cycle();

  EXPECT_EQ(h.count_logged("\n🔔 [当前已回完·极速切入] 发现白名单好友【李四】未读红点，正在锁定切入..."), 1u);
  ASSERT_EQ(h.client.sends().size(), 1u);
  EXPECT_EQ(h.client.sends()[0].conversation, kBob);
  EXPECT_EQ(h.ctx.state.last_clicked_candidate_time.at(kBob), start);

  // The next main-loop iteration takes the lower badge.
  h.desktop.clock.sleep(1.0);
  h.cycle();
  ASSERT_EQ(h.client.sends().size(), 2u);
  EXPECT_EQ(h.client.sends()[1].conversation, kCarol);
  EXPECT_EQ(h.count_logged("🔔"), 2u);
}

TEST(CycleUnread, AClickedNameWaitsThreeSecondsBeforeItIsClickedAgain) {
  CycleHarness h{{kAlice, kBob}};
  h.without_work_costs();  // times here are those of the clicks and pauses alone
  ClickDeafClient deaf(h.client);
  h.desktop.find(h.hwnd)->content = &deaf;
  h.client.add_sent(kAlice, "好的");
  h.client.open(kAlice);
  h.client.receive(kBob, "你好");

  h.cycle();  // clicks Bob; the re-run finds Bob cooling down
  ASSERT_EQ(switch_click_rows(h).size(), 1u);
  const double clicked_at = h.ctx.state.last_clicked_candidate_time.at(kBob);

  // A cycle reads the time for the cool-down before any wait of its own.
  const auto sleep_until = [&](double t) { h.desktop.clock.sleep(t - h.desktop.clock.steady()); };
  sleep_until(clicked_at + 2.9);
  h.cycle();
  EXPECT_EQ(switch_click_rows(h).size(), 1u) << "2.9 s after the click";

  sleep_until(clicked_at + 3.0);
  h.cycle();
  EXPECT_EQ(switch_click_rows(h).size(), 2u) << "3.0 s after the click";
}

TEST(CycleUnread, ConsecutiveReRunsStopAtTheCap) {
  std::vector<std::string> names;
  for (int i = 0; i < 9; ++i) names.push_back("朋友" + std::to_string(i));
  CycleHarness h{names};
  h.without_work_costs();  // times here are those of the clicks and pauses alone
  ClickDeafClient deaf(h.client);
  h.desktop.find(h.hwnd)->content = &deaf;
  for (const std::string& name : names) h.client.receive(name, "在吗");

  h.cycle();

  // The first run and each of its re-runs switch once; the switch of the last re-run
  // ends the call.
  const std::vector<int> rows = switch_click_rows(h);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kMaxConsecutiveReruns + 1));
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i], rows[i - 1]) << "top to bottom";
  EXPECT_FALSE(h.ctx.state.last_chat_hash.has_value()) << "the last switch reset the gate";
}

TEST(CycleUnread, WhitelistModeOffFollowsAnyNameButAnswersOnlyTheWhitelist) {
  CycleHarness h{{kAlice}};
  h.write_settings({{"whitelist_mode", false}});
  h.client.add_sent(kAlice, "好的");
  h.client.open(kAlice);
  h.client.receive("路人甲", "你好");
  h.client.receive("路人乙", "你好");

  h.cycle();

  EXPECT_EQ(h.count_logged("发现白名单好友【路人甲】未读红点"), 1u);
  EXPECT_EQ(h.count_logged("发现白名单好友【路人乙】未读红点"), 1u) << "the re-run goes on to the next candidate";
  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_EQ(h.client.open_conversation(), "路人乙");
}

TEST(CycleUnread, WhitelistModeOffWithAnEmptyWhitelistNeverAnswers) {
  CycleHarness h{{}};
  h.write_settings({{"whitelist_mode", false}});
  h.client.open(kAlice);
  h.client.receive(kAlice, "你好");

  h.cycle();

  EXPECT_TRUE(h.client.sends().empty());
  EXPECT_EQ(h.count_logged("📩"), 0u);
}

// The eligibility filters on hand-made candidates.
struct FilterCase {
  std::string title;
  std::optional<std::string> target;
  std::map<std::string, double> clicked_ago;  // name -> seconds before now
  std::optional<std::string> expected;
};

TEST(CycleUnread, EligibilityFilters) {
  const std::vector<RedBadgeCandidate> candidates = {{150.0, kAlice}, {214.0, kBob}, {278.0, kCarol}};
  const std::vector<FilterCase> cases = {
      {"", std::nullopt, {}, kAlice},
      {"张三", std::nullopt, {}, kBob},                  // the open title matches the candidate
      {"", kAlice, {}, kBob},                            // the current target itself
      {"", std::nullopt, {{kAlice, 2.9}}, kBob},         // cooling down
      {"", std::nullopt, {{kAlice, 3.0}}, kAlice},       // cool-down over
      {"李四", kAlice, {}, kCarol},
      {"李四", kAlice, {{kCarol, 0.5}}, std::nullopt},
  };
  const double now = 1000.0;
  const DaemonSettings settings;
  const Image frame;
  const std::vector<OcrLine> lines;
  for (const FilterCase& c : cases) {
    DaemonState state;
    for (const auto& [name, ago] : c.clicked_ago) state.last_clicked_candidate_time[name] = now - ago;
    const CycleView view{0, settings, frame, compute_wechat_layout(1100, 750), Rect{}, lines, c.title, c.target,
                         candidates};
    const RedBadgeCandidate* picked = first_eligible_candidate(view, state, now);
    EXPECT_EQ(picked ? std::optional<std::string>(picked->name) : std::nullopt, c.expected) << c.title;
  }
}

}  // namespace
}  // namespace quelora::cycle_testing
