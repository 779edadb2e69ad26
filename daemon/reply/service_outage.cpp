/*
 * Works out how long to hold requests back while the chat service fails, and tracks that outage.
 * Retry-After text becomes a wait, from plain seconds or from an HTTP date by way of a day count,
 * and request_failed takes the longer of that wait and its own growing pause. The calls that open
 * or close the outage return true only on the change, which lets a caller log it once. Owed texts
 * are separate and outlive the outage.
 */
#include "daemon/reply/service_outage.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quelora {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::uint64_t> digits_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Capping at every step keeps the product far from overflow however many digits follow; a
    // 30-digit number ends as 1,000,000,000.
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 1'000'000'000);
  }
  return value;
}

std::optional<int> month_number(std::string_view name) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (name == kMonths[i]) return i + 1;
  }
  return std::nullopt;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_since_epoch(std::int64_t year, int month, int day) {
  // January and February count as the end of the previous year, which puts the leap day last in a
  // year that starts in March.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // Months count from March as 0, so 1 April gives (153 * 1 + 2) / 5 = 31, the length of March.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 400 years have 146097 days, and 719468 moves day zero from 1 March of year 0 to 1970-01-01:
  // that date gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    // Splitting at hyphens too makes "06-Nov-94" three words, so both GMT forms have six words and
    // the asctime form five. Runs of separators, like its double space, count as one.
    const auto start = text.find_first_not_of(" ,-", at);
    if (start == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(" ,-", start), text.size());
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

// Seconds since the epoch of an HTTP date in any of its three forms:
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994".
std::optional<double> http_date_seconds(std::string_view text) {
  const std::vector<std::string_view> w = words(text);
  if (w.size() != 5 && w.size() != 6) return std::nullopt;
  const bool asctime_form = w.size() == 5;
  const auto day = digits_value(asctime_form ? w[2] : w[1]);
  const auto month = month_number(asctime_form ? w[1] : w[2]);
  auto year = digits_value(asctime_form ? w[4] : w[3]);
  const std::string_view time = asctime_form ? w[3] : w[4];
  if (!asctime_form && w[5] != "GMT") return std::nullopt;
  if (!day || !month || !year || *day < 1 || *day > 31 || time.size() != 8 || time[2] != ':' || time[5] != ':') {
    return std::nullopt;
  }
  // The obsolete form's two-digit year: 70-99 are the 1900s, the rest this century.
  if ((asctime_form ? w[4] : w[3]).size() == 2) *year += *year < 70 ? 2000 : 1900;
  const auto hours = digits_value(time.substr(0, 2));
  const auto minutes = digits_value(time.substr(3, 2));
  const auto seconds = digits_value(time.substr(6, 2));
  if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60) return std::nullopt;
  const std::int64_t days = days_since_epoch(static_cast<std::int64_t>(*year), *month, static_cast<int>(*day));
  // 06 Nov 1994 08:49:37 is day 9075, so 9075 * 86400 + 31777 = 784111777.
  return static_cast<double>(days * 86400 + static_cast<std::int64_t>(*hours * 3600 + *minutes * 60 + *seconds));
}

}  // namespace

std::optional<double> retry_after_seconds(const std::string& value, double wall_now) {
  const std::string_view text = trimmed(value);
  if (const auto seconds = digits_value(text)) return static_cast<double>(*seconds);
  // A date the wall clock has passed asks for no wait; a wall clock set wrong is bounded by
  // the longest wait taken anyway.
  if (const auto date = http_date_seconds(text)) return std::max(0.0, *date - wall_now);
  return std::nullopt;
}

bool ServiceOutage::request_failed(double now, std::optional<double> retry_after) {
  const bool started = !ongoing_;
  if (started) next_pause_ = kFirstRetrySeconds;
  ongoing_ = true;
  const double asked = std::min(retry_after.value_or(0.0), kLongestRetryAfterSeconds);
  // Without a Retry-After, successive failures pause for 30, 60, 120, 240, 480 and then 600
  // seconds. A request for 90 seconds at the first failure is honoured, and the following pause is
  // still 60.
  retry_at_ = now + std::max(next_pause_, asked);
  next_pause_ = std::min(next_pause_ * 2.0, kLongestRetrySeconds);
  return started;
}

bool ServiceOutage::request_impossible() {
  const bool started = !ongoing_;
  if (started) next_pause_ = kFirstRetrySeconds;
  ongoing_ = true;
  // Drops a pause left by an earlier failure, so that a newly entered key is tried without waiting
  // it out.
  retry_at_ = 0.0;
  return started;
}

bool ServiceOutage::reply_came_through() {
  const bool ended = ongoing_;
  ongoing_ = false;
  retry_at_ = 0.0;
  next_pause_ = kFirstRetrySeconds;
  // Emptying both sets lets the next outage explain its failures and give fallbacks anew; owed_
  // stays because those texts still lack a reply.
  explained_.clear();
  fallback_given_.clear();
  return ended;
}

const std::string* ServiceOutage::owed(const std::string& contact) const {
  const auto it = owed_.find(contact);
  // The pointer leads into the map: settling this contact leaves it dangling, and owing a newer
  // text changes what it shows.
  return it == owed_.end() ? nullptr : &it->second;
}

}  // namespace quelora
