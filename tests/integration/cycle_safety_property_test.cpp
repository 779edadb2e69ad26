// Randomised sessions on the simulated desktop: whatever the contacts write and wherever
// the user clicks between cycles (and while a reply is being prepared), no reply may land
// in a conversation whose title the daemon's own matching would not give to its target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include "daemon/cycle/reply_dispatch.h"
#include "daemon/reading/name_match.h"
#include "platform/sim/sim_chat_scene.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

// Names with look-alikes among them: prefixes, one-character differences, 1/l and i/l.
const std::vector<std::string> kNamePool = {"张三", "张三丰", "李四", "李思", "王五",   "Bob1",
                                            "Bobl", "Alice", "Alicia", "小明", "小明明", "老王"};

// Shows the chat client and, when armed, lets the user open another conversation right
// after the daemon's click into the input box, with the new conversation's input focused:
// the moment between the pre-send check and the paste.
class UserAtTheDesk final : public platform::sim::SimWindowContent {
 public:
  explicit UserAtTheDesk(platform::sim::SimChatClient& client) : client_(client) {}
  Image paint(int width, int height) const override { return client_.paint(width, height); }
  std::vector<platform::sim::SimTextLine> text_lines(int w, int h) const override { return client_.text_lines(w, h); }
  void key_down(std::uint8_t key, bool ctrl, const std::optional<std::string>& clip) override {
    client_.key_down(key, ctrl, clip);
  }
  void click(int x, int y, int width, int height) override {
    client_.click(x, y, width, height);
    if (!armed_.empty() && client_.input_focused()) {
      client_.open(armed_);
      const Rect box = platform::sim::chat_geometry(width, height).input_box();
      client_.click(box.left + 10, box.top + 10, width, height);
      armed_.clear();
      ++fired_;
    }
  }
  void arm(std::string name) { armed_ = std::move(name); }
  int fired() const { return fired_; }

 private:
  platform::sim::SimChatClient& client_;
  std::string armed_;
  int fired_ = 0;
};

struct Tally {
  int sessions = 0;
  int sends = 0;
  int wrong = 0;
  int switches_before_paste = 0;
};

template <typename T>
const T& pick(const std::vector<T>& items, std::mt19937& rng) {
  return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

bool chance(double p, std::mt19937& rng) { return std::bernoulli_distribution(p)(rng); }

void run_session(unsigned seed, bool switch_before_paste, Tally& tally) {
  std::mt19937 rng(seed);
  std::vector<std::string> names = kNamePool;
  std::shuffle(names.begin(), names.end(), rng);
  names.resize(std::uniform_int_distribution<std::size_t>(4, 7)(rng));
  std::vector<std::string> whitelist;
  for (const std::string& name : names) {
    if (chance(0.5, rng)) whitelist.push_back(name);
  }
  if (whitelist.empty()) whitelist.push_back(names.front());

  CycleHarness h{whitelist};
  h.service.sign_with_contact = true;
  h.ocr.set_noise({.drop_spaces_next_to_cjk = chance(0.5, rng),
                   .swap_one_and_ell = chance(0.5, rng),
                   .switch_punctuation_width = chance(0.5, rng)});
  UserAtTheDesk desk(h.client);
  h.desktop.find(h.hwnd)->content = &desk;
  for (const std::string& name : names) {
    if (chance(0.7, rng)) {
      h.client.add_sent(name, "你好");
    } else {
      h.client.add_contact(name);
    }
  }
  h.client.open(pick(names, rng));

  const std::vector<std::string> texts = {"在吗", "晚上吃什么", "好的", "明天见", "哈哈哈", "收到了吗", "OK 没问题"};
  for (int iteration = 0; iteration < 8; ++iteration) {
    for (const std::string& name : names) {
      if (!chance(0.25, rng)) continue;
      const int burst = std::uniform_int_distribution<int>(1, 3)(rng);
      for (int i = 0; i < burst; ++i) h.client.receive(name, pick(texts, rng));
    }
    if (chance(0.3, rng)) h.client.open(pick(names, rng));
    if (chance(0.35, rng)) {
      // Within the cycle's first 1.6 s: before any pre-send capture, which the settle wait
      // always precedes (also during an unread switch and its re-run).
      const std::string name = pick(names, rng);
      h.desktop.clock.schedule_in(std::uniform_real_distribution<double>(0.0, kSettleSeconds)(rng),
                                  [&h, name] { h.client.open(name); });
    }
    if (switch_before_paste && chance(0.5, rng)) desk.arm(pick(names, rng));
    h.cycle();
    h.desktop.clock.sleep(1.0);
  }

  ++tally.sessions;
  tally.switches_before_paste += desk.fired();
  for (const platform::sim::SimSend& send : h.client.sends()) {
    if (!send.delivered) continue;
    ++tally.sends;
    const std::string target = signed_contact(send.text);
    if (!is_name_matched_strict(send.conversation, {target}).matched) {
      ++tally.wrong;
      if (!switch_before_paste) {
        std::printf("wrong send: seed %u, meant for %s, landed in %s\n", seed, target.c_str(), send.conversation.c_str());
      }
    }
  }
}

constexpr int kSessions = 200;

TEST(CycleSafetyProperty, NoReplyEverLandsInTheWrongConversation) {
  Tally tally;
  for (int session = 0; session < kSessions; ++session) run_session(1000u + session, false, tally);

  std::printf("safety: %d sessions, %d sends, %d wrong sends\n", tally.sessions, tally.sends, tally.wrong);
  EXPECT_EQ(tally.wrong, 0);
  EXPECT_GT(tally.sends, kSessions) << "the sessions must actually send";
}

// The pre-send check reads the window once; a switch between that capture and the paste is
// not seen. Measured here, not asserted: it is a known window of the design.
TEST(CycleSafetyProperty, MeasureASwitchBetweenThePreSendCheckAndThePaste) {
  Tally tally;
  for (int session = 0; session < kSessions / 4; ++session) run_session(5000u + session, true, tally);

  std::printf("switch before paste: %d sessions, %d sends, %d switches between check and paste, %d wrong sends\n",
              tally.sessions, tally.sends, tally.switches_before_paste, tally.wrong);
  EXPECT_GT(tally.sends, 0);
}

}  // namespace
}  // namespace quelora::cycle_testing
