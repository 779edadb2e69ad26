// The chat service failing for minutes under the running daemon, in virtual time: each contact
// gets the fallback reply at most once, requests wait out a growing pause or the one the
// service asks for, the newest text gets its real reply once the service is back, and the
// panel's status says so in between.
#include <gtest/gtest.h>

#include <optional>

#include "daemon/core/main_loop.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/reply/generate_reply.h"
#include "panel/logic/log_tail.h"
#include "panel/logic/service_note.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

const std::string kAlice = "张三";
constexpr double kStep = 5.0;
constexpr double kRunSeconds = 20.0 * 60.0;

struct OutageCase {
  const char* name;
  int status;                           // the service's answer until it recovers
  std::string retry_after;              // sent with that answer
  Settings service;                     // changes to the openai_api object
  std::optional<double> recovers_after; // seconds after the first message; never when unset
  std::size_t fallbacks;
  std::size_t real_replies;
  std::string last_answered;            // the text the last real reply answers
  std::optional<std::size_t> requests;  // how many requests, where the row is about that
  double least_gap = 0.0;               // between two requests while the service fails
};

void PrintTo(const OutageCase& c, std::ostream* out) { *out << c.name; }

class ServiceOutageCycles : public ::testing::TestWithParam<OutageCase> {
 protected:
  void SetUp() override {
    const OutageCase& c = GetParam();
    Settings service = h.settings["openai_api"];
    service.update(c.service);
    h.write_settings({{"openai_api", service}});
    h.client.add_contact(kAlice);
    h.client.add_sent(kAlice, "早上好");
    h.client.open(kAlice);
    h.service.sign_with_contact = true;
    h.service.status = c.status;
    h.service.retry_after = c.retry_after;
    h.service.during_request = [this] { request_times.push_back(h.desktop.clock.steady()); };
  }

  // The main loop for the run's length, a step of virtual time between iterations.
  void run() {
    for (double t = 0.0; t < kRunSeconds; t += kStep) {
      h.desktop.clock.sleep(kStep);
      run_main_loop_iteration(h.ctx, scan_and_reply_wechat);
    }
  }

  std::vector<std::string> delivered_texts() const {
    std::vector<std::string> texts;
    for (const auto& send : h.client.sends()) {
      if (send.delivered) texts.push_back(send.text);
    }
    return texts;
  }

  CycleHarness h{{kAlice}};
  std::vector<double> request_times;
};

TEST_P(ServiceOutageCycles, FallbackOnceAndTheNewestTextAnsweredWhenTheServiceIsBack) {
  const OutageCase& c = GetParam();
  h.client.receive(kAlice, "你好");
  h.desktop.clock.schedule_in(120.0, [&] { h.client.receive(kAlice, "在吗"); });
  h.desktop.clock.schedule_in(300.0, [&] { h.client.receive(kAlice, "回我一下"); });
  if (c.recovers_after) {
    h.desktop.clock.schedule_in(*c.recovers_after, [&] {
      h.service.status = 200;
      h.service.retry_after.clear();
    });
  }

  run();

  std::size_t fallbacks = 0;
  std::vector<std::string> answered;
  for (const std::string& text : delivered_texts()) {
    if (text == kFallbackReply) ++fallbacks;
    if (!signed_text(text).empty()) answered.push_back(signed_text(text));
    EXPECT_EQ(signed_contact(text).empty(), text == kFallbackReply) << text;
  }
  EXPECT_EQ(fallbacks, c.fallbacks);
  EXPECT_EQ(answered.size(), c.real_replies);
  if (!answered.empty()) {
    EXPECT_EQ(answered.back(), c.last_answered);
  }
  if (c.requests) {
    EXPECT_EQ(request_times.size(), *c.requests);
  }
  for (std::size_t i = 1; i < request_times.size(); ++i) {
    const bool failing = !c.recovers_after || request_times[i] < *c.recovers_after;
    if (failing) {
      EXPECT_GE(request_times[i] - request_times[i - 1], c.least_gap) << "request " << i;
    }
  }
  // A text waiting for the service is said to wait once, not at every cycle it still waits:
  // two texts come after the first.
  EXPECT_LE(h.count_logged("⏳ [服务中断·稍后补上]"), 2u);
  for (const auto& request : h.service.requests) {
    EXPECT_EQ(request.headers.contains("Authorization"), !h.settings["openai_api"]["api_key"].get<std::string>().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceOutageCycles,
    ::testing::Values(
        OutageCase{"DownForTenMinutesThenBack", 503, "", Settings::object(), 600.0, 1, 1, "在吗，回我一下",
                   std::nullopt, kFirstRetrySeconds},
        OutageCase{"RateLimitedAskingForAMinute", 429, "60", Settings::object(), std::nullopt, 1, 0, "", std::nullopt,
                   60.0},
        OutageCase{"NoKey", 200, "", Settings{{"api_key", ""}}, std::nullopt, 1, 0, "", 0u},
        OutageCase{"LocalModelWithoutKey", 200, "", Settings{{"api_key", ""}, {"api_base", "http://127.0.0.1:11434/v1"}},
                   std::nullopt, 0, 3, "回我一下", 3u}),
    [](const auto& info) { return std::string(info.param.name); });

// The panel reads the run log as its monitor does: the outage shows from its start line to
// its end line, and the end line follows the first answer that came through.
TEST(ServiceOutagePanel, TheStatusSaysServiceInterruptedUntilTheServiceIsBack) {
  CycleHarness h{{kAlice}};
  h.client.add_contact(kAlice);
  h.client.add_sent(kAlice, "早上好");
  h.client.open(kAlice);
  h.service.status = 503;
  panel::LogTail tail;
  panel::ServiceNote note;
  const auto advice = [&] {
    note.feed(panel::read_new_log_text(tail, h.files.run_log).text);
    return note.advice();
  };

  h.client.receive(kAlice, "你好");
  h.cycle();
  EXPECT_EQ(advice().rfind("服务中断，", 0), 0u) << advice();
  h.service.status = 200;
  for (int i = 0; i < 10 && h.client.sends().size() < 2; ++i) {
    h.desktop.clock.sleep(kFirstRetrySeconds / 5);
    h.cycle();
  }
  ASSERT_EQ(h.client.sends().size(), 2u) << "the fallback, then the real reply";
  EXPECT_EQ(advice(), "");
  EXPECT_EQ(h.count_logged(kServiceRestoredLine), 1u);
}

}  // namespace
}  // namespace quelora::cycle_testing
