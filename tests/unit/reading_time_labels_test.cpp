// The history's time labels: what moment each form the client writes stands for, and which
// label the chat pane shows last above a message.
#include <gtest/gtest.h>

#include <ctime>

#include "daemon/reading/chat_pane.h"
#include "daemon/reading/time_labels.h"
#include "tests/unit/reading_fixtures.h"

namespace quelora {
namespace {

using namespace quelora::testing;

// A contact's line 100 x 16 px at the left of the history, centred on cy.
OcrLine message(double left, double cy, std::string text) {
  return line_box(left, cy - 8, left + 100, cy + 8, std::move(text));
}
OcrLine incoming(double cy, std::string text) { return message(360, cy, std::move(text)); }

// Seconds since the epoch of a local date and time.
double local(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

TEST(TimeLabelMoment, EachFormTheClientWritesReadOnAThursdayAfternoon) {
  // Thursday 17 December 2026, 15:00 local time.
  const double now = local(2026, 12, 17, 15, 0, 0);
  const struct {
    const char* label;
    double latest;
  } cases[] = {
      {"14:20", local(2026, 12, 17, 14, 20, 59)},
      {"9:05", local(2026, 12, 17, 9, 5, 59)},
      {"１４：２０", local(2026, 12, 17, 14, 20, 59)},  // as OCR may read the pill
      {"下午 2:20", local(2026, 12, 17, 14, 20, 59)},
      {"昨天 14:20", local(2026, 12, 16, 14, 20, 59)},
      {"昨天14:20", local(2026, 12, 16, 14, 20, 59)},
      {"昨天", local(2026, 12, 16, 23, 59, 59)},  // no time: the day's end
      {"前天 08:00", local(2026, 12, 15, 8, 0, 59)},
      {"星期二 10:00", local(2026, 12, 15, 10, 0, 59)},
      {"星期一", local(2026, 12, 14, 23, 59, 59)},
      {"星期四 10:00", local(2026, 12, 10, 10, 0, 59)},  // today's weekday: a week ago
      {"星期日 23:30", local(2026, 12, 13, 23, 30, 59)},
      {"2025年3月1日", local(2025, 3, 1, 23, 59, 59)},
      {"2025年3月1日 18:05", local(2025, 3, 1, 18, 5, 59)},
      {"3月1日", local(2026, 3, 1, 23, 59, 59)},
      {"12月20日", local(2025, 12, 20, 23, 59, 59)},  // a date ahead this year is last year's
      {"3/14", local(2026, 3, 14, 23, 59, 59)},
      {"2024-03-14 09:30", local(2024, 3, 14, 9, 30, 59)},
  };
  for (const auto& c : cases) {
    const auto moment = time_label_moment(c.label, now);
    ASSERT_TRUE(moment.has_value()) << c.label;
    EXPECT_EQ(*moment, c.latest) << c.label;
  }
  for (const char* text : {"你好", "明天14:20见", "25:00", "14:60", "123:45", "9:5", "下午", "13月1日", "2025年3月",
                           "14:20 到", ""}) {
    EXPECT_FALSE(time_label_moment(text, now).has_value()) << text;
  }
}

TEST(NewestTimeLabel, TheLowestCentredLabelAboveTheMessage) {
  // On the usual frame the pane runs from 320 to 1100: its middle is 710.
  const std::vector<OcrLine> lines = {
      line_at(710, 130, "昨天 14:20"),
      incoming(175, "在吗"),
      line_at(700, 220, "14:20"),
      message(360, 260, "14:35"),  // a contact's bubble that reads like a time
      line_at(690, 300, "星期二"),  // below the message asked about
      incoming(340, "还在吗"),
  };
  const double now = 1797321600.0;
  const auto above_last = newest_time_label_above(lines, usual_layout(), 340, now);
  ASSERT_TRUE(above_last.has_value());
  EXPECT_EQ(above_last->text, "星期二");
  EXPECT_EQ(newest_time_label_above(lines, usual_layout(), 280, now)->text, "14:20");
  EXPECT_EQ(newest_time_label_above(lines, usual_layout(), 200, now)->text, "昨天 14:20");
  EXPECT_FALSE(newest_time_label_above(lines, usual_layout(), 120, now).has_value());
  EXPECT_EQ(newest_time_label_above(lines, usual_layout(), 220, now)->text, "昨天 14:20")
      << "a label at the message's own height is not above it";
}

TEST(NewestTimeLabel, APillReadAsTwoLinesIsOneLabel) {
  const std::vector<OcrLine> lines = {line_box(700, 150, 760, 166, "14:20"), line_box(650, 151, 690, 167, "昨天"),
                                      incoming(220, "在吗")};
  const auto label = newest_time_label_above(lines, usual_layout(), 220, 1797321600.0);
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->text, "昨天 14:20");
}

}  // namespace
}  // namespace quelora
