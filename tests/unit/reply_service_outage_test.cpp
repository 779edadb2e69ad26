/*
 * Checks the reading of a Retry-After value and the state kept while the reply service is failing.
 * A failure opens an outage and sets a pause, which grows with each further failure; a reply
 * closes the outage and resets the pause. Fallbacks and first-time notices are tracked per outage,
 * but text owed to a contact outlives it until settled. Time is passed in as plain numbers, so
 * nothing here waits.
 */
#include "daemon/reply/service_outage.h"

#include <gtest/gtest.h>

namespace quelora {
namespace {

// 2026-10-21 07:28:00 UTC, the wall clock in the date cases below.
constexpr double kWallNow = 1792567680.0;

TEST(RetryAfter, ReadsSecondsAndEveryDateForm) {
  struct Case {
    const char* value;
    std::optional<double> wait;
  };
  // Dates become a wait relative to kWallNow: 07:29:30 - 07:28:00 gives 90 s. The form without a
  // zone is read as GMT, so 08:28:00 gives 3600 s. A count of seconds too large to use is capped
  // at 1e9. A past date gives 0, which differs from nullopt, the result for a value that cannot be
  // read.
  for (const Case c :
       {Case{"60", 60.0}, Case{" 0 ", 0.0}, Case{"99999999999999999999999", 1e9},
        Case{"Wed, 21 Oct 2026 07:29:30 GMT", 90.0}, Case{"Wednesday, 21-Oct-26 07:29:30 GMT", 90.0},
        Case{"Wed Oct 21 08:28:00 2026", 3600.0}, Case{"Thu, 01 Jan 2027 00:00:00 GMT", 6193920.0},
        Case{"Tue, 29 Feb 2028 00:00:00 GMT", 42827520.0},
        Case{"Wed, 21 Oct 2026 07:00:00 GMT", 0.0},  // already past: no wait asked
        Case{"", std::nullopt}, Case{" ", std::nullopt}, Case{"-5", std::nullopt}, Case{"1.5", std::nullopt},
        Case{"60s", std::nullopt}, Case{"Wed, 21 Foo 2026 07:28:00 GMT", std::nullopt},
        Case{"Wed, 21 Oct 2026 25:28:00 GMT", std::nullopt}, Case{"Wed, 21 Oct 2026 07:28:00 PST", std::nullopt}}) {
    EXPECT_EQ(retry_after_seconds(c.value, kWallNow), c.wait) << c.value;
  }
}

// The pause after each failure, when the service names no wait: 30 s doubling to 10 min.
TEST(ServiceOutage, PausesGrowFromThirtySecondsToTenMinutes) {
  ServiceOutage outage;
  double now = 1000.0;
  std::vector<double> pauses;
  for (int i = 0; i < 8; ++i) {
    outage.request_failed(now, std::nullopt);
    // Finds the pause by asking second by second until a request is due. The next failure then
    // falls at exactly that moment, as if each retry failed at once. The fifth pause is 480 s;
    // doubling would give 960, so the sixth stops at 600.
    double pause = 0.0;
    while (!outage.request_due(now + pause)) pause += 1.0;
    pauses.push_back(pause);
    now += pause;
  }
  EXPECT_EQ(pauses, (std::vector<double>{30, 60, 120, 240, 480, 600, 600, 600}));
}

TEST(ServiceOutage, RetryAfterLengthensAPauseButNeverShortensIt) {
  struct Case {
    std::optional<double> asked;
    double expected_pause;
  };
  // The first pause is 30 s, so a request for 5 s changes nothing and one for 60 s wins. However
  // long the service asks, the wait ends at 3600 s. Each case has a fresh object, since a second
  // failure would start from a doubled pause.
  for (const Case c : {Case{60.0, 60.0}, Case{5.0, 30.0}, Case{std::nullopt, 30.0}, Case{1e9, 3600.0}}) {
    ServiceOutage outage;
    outage.request_failed(0.0, c.asked);
    EXPECT_FALSE(outage.request_due(c.expected_pause - 0.5)) << c.expected_pause;
    EXPECT_TRUE(outage.request_due(c.expected_pause)) << c.expected_pause;
  }
}

TEST(ServiceOutage, StartsAtTheFirstFailureAndEndsAtTheFirstReply) {
  ServiceOutage outage;
  EXPECT_TRUE(outage.request_due(0.0));
  EXPECT_FALSE(outage.reply_came_through()) << "no outage to end";
  EXPECT_TRUE(outage.request_failed(0.0, std::nullopt));
  EXPECT_FALSE(outage.request_failed(30.0, std::nullopt)) << "the same outage goes on";
  EXPECT_TRUE(outage.ongoing());
  EXPECT_TRUE(outage.reply_came_through());
  EXPECT_FALSE(outage.ongoing());
  // The failure at 30 s was the second, so its 60 s pause would have run to 90 s. A request due at
  // 31 s shows that the reply cancelled it.
  EXPECT_TRUE(outage.request_due(31.0));
  // The next outage starts again with the shortest pause.
  EXPECT_TRUE(outage.request_failed(100.0, std::nullopt));
  // 100 + 30 = 130. Had the earlier failures still counted, the pause would be longer and no
  // request would be due yet.
  EXPECT_TRUE(outage.request_due(130.0));
}

// Without a key no request was sent, so there is nothing to back off from: the outage is opened
// but the pause is left alone. As with request_failed, only the call that opens the outage returns
// true.
TEST(ServiceOutage, NoKeyStartsAnOutageWithoutAPause) {
  ServiceOutage outage;
  EXPECT_TRUE(outage.request_impossible());
  EXPECT_FALSE(outage.request_impossible());
  EXPECT_TRUE(outage.ongoing());
  EXPECT_TRUE(outage.request_due(0.0)) << "a key entered now is used at once";
}

TEST(ServiceOutage, EachContactGetsTheFallbackOncePerOutageAndKeepsItsOwedText) {
  ServiceOutage outage;
  EXPECT_FALSE(outage.take_fallback("张三")) << "no fallback outside an outage";
  outage.request_failed(0.0, std::nullopt);
  // take_fallback both asks and records, so a second call for the same contact returns false. The
  // refused call before the outage did not use up this contact's turn.
  EXPECT_TRUE(outage.take_fallback("张三"));
  EXPECT_FALSE(outage.take_fallback("张三"));
  EXPECT_TRUE(outage.take_fallback("李四"));
  outage.owe("张三", "在吗");
  // A later text replaces the earlier one instead of being added to it; one text is owed per
  // contact.
  outage.owe("张三", "在吗，回我");
  EXPECT_TRUE(outage.first_time(ServiceFailure::rate_limited));
  EXPECT_FALSE(outage.first_time(ServiceFailure::rate_limited));

  // Ending the outage clears the fallback marks and the failures already seen, but not the owed
  // texts. Those go only when settle is called for the contact.
  outage.reply_came_through();
  ASSERT_NE(outage.owed("张三"), nullptr) << "the text is owed until it is answered";
  EXPECT_EQ(*outage.owed("张三"), "在吗，回我");
  EXPECT_FALSE(outage.fallback_given("张三"));
  EXPECT_TRUE(outage.first_time(ServiceFailure::rate_limited));
  outage.settle("张三");
  EXPECT_EQ(outage.owed("张三"), nullptr);

  outage.request_failed(50.0, std::nullopt);
  EXPECT_TRUE(outage.take_fallback("张三")) << "a new outage, a new fallback";
}

}  // namespace
}  // namespace quelora
