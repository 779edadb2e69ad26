/*
 * Parses, prints and looks up daily windows held as minutes after midnight. The text is split at
 * the first dash and each half becomes a minute of the day. Parsed windows start and end between 0
 * and 1439, and a start above the end marks one that crosses midnight.
 */
#include "common/quiet_hours.h"

#include <cstdio>

#include "common/local_time.h"
#include "common/unicode_text.h"

namespace quelora {

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// One or two ASCII digits, ":" and two digits: the minute of the day; `allow_day_end` lets
// "24:00" stand for the end of the day.
std::optional<int> parse_clock(std::string_view text, bool allow_day_end) {
  text = trim_white_space(text);
  const auto colon = text.find(':');
  // The colon's place fixes the length, so "7:30" passes while "7:3" and "123:00" do not.
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return std::nullopt;
  int parts[2] = {0, 0};
  const std::string_view fields[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    for (const char c : fields[i]) {
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const int minute = parts[0] * 60 + parts[1];
  if (parts[1] > 59) return std::nullopt;
  if (parts[0] < 24 || (allow_day_end && minute == kMinutesPerDay)) return minute;
  return std::nullopt;
}

}  // namespace

bool QuietWindow::contains(int minute_of_day) const {
  if (start < end) return start <= minute_of_day && minute_of_day < end;
  // For 23:00-07:30 (1380 to 450), minute 1410 passes the first test and 60 the second, while 720
  // fails both.
  return minute_of_day >= start || minute_of_day < end;
}

std::optional<QuietWindow> parse_quiet_window(std::string_view text) {
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto start = parse_clock(text.substr(0, dash), false);
  const auto end = parse_clock(text.substr(dash + 1), true);
  if (!start || !end) return std::nullopt;
  // An end of 24:00 is 1440 and becomes 0, so 22:00-24:00 is kept as 1320 to 0 and takes the
  // wrapping branch of contains(). It also makes 00:00-24:00 start where it ends, which is
  // refused.
  const int end_minute = *end % kMinutesPerDay;
  if (*start == end_minute) return std::nullopt;
  return QuietWindow{*start, end_minute};
}

std::string format_quiet_window(const QuietWindow& window) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d-%02d:%02d", window.start / 60, window.start % 60, window.end / 60,
                window.end % 60);
  return text;
}

std::optional<QuietWindow> quiet_window_at(const std::vector<QuietWindow>& windows, int minute_of_day) {
  for (const QuietWindow& window : windows) {
    if (window.contains(minute_of_day)) return window;
  }
  return std::nullopt;
}

int local_minute_of_day(double system_seconds) {
  const std::tm local = local_time(system_seconds);
  return local.tm_hour * 60 + local.tm_min;
}

}  // namespace quelora
